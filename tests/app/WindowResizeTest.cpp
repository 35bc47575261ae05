#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/snakes/GameOptions.h"
#include "app/snakes/WindowGame.h"

// The real window (on SDL's dummy video driver) resized by a script while a
// match is on screen: the game keeps running, every shot of the window shows
// the same board, drawn again at the window's new size, and the scene fills
// the whole window at every shape.
namespace {

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool Ok() const { return width > 0; }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Shot Load(const std::string& path) {
    Shot s;
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(image);
        s.width = cairo_image_surface_get_width(image);
        s.height = cairo_image_surface_get_height(image);
        int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                s.pixels.push_back(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x]);
    }
    cairo_surface_destroy(image);
    return s;
}

// Where the board is drawn in a window of w x h: the logical screen fills
// the window with its short side at the reference size (1080 across, or
// 1920 down), and the board, 1040 units square, keeps the middle, 50 units
// above the centre where the match's camera puts it.
struct Place {
    int x, y, w, h;
};
Place BoardIn(int w, int h) {
    float scale = std::min(w / 1080.0f, h / 1920.0f);
    int side = static_cast<int>(std::lround(1040 * scale));
    int cx = static_cast<int>(std::lround(w / 2.0f)), cy = static_cast<int>(std::lround(h / 2.0f - 50 * scale));
    return {cx - side / 2, cy - side / 2, side, side};
}
// The renderer's background, shown only where nothing is drawn: the colour
// bars around a letterboxed picture would have.
bool IsBar(uint32_t p) { return (p & 0xFFFFFF) == 0x0C2C40; }

// The board averaged over a coarse grid, as a player's eye compares two
// sizes of the same screen.
constexpr int Cols = 10, Rows = 10;
std::vector<double> Grid(const Shot& s) {
    Place p = BoardIn(s.width, s.height);
    std::vector<double> cells;
    for (int row = 0; row < Rows; ++row)
        for (int col = 0; col < Cols; ++col)
            for (int channel = 0; channel < 3; ++channel) {
                // The middle of each cell, clear of the edges that smoothing blurs differently.
                int x0 = p.x + (col * 4 + 1) * p.w / (Cols * 4), x1 = p.x + (col * 4 + 3) * p.w / (Cols * 4);
                int y0 = p.y + (row * 4 + 1) * p.h / (Rows * 4), y1 = p.y + (row * 4 + 3) * p.h / (Rows * 4);
                double sum = 0;
                int n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x, ++n) sum += (s.At(x, y) >> (16 - 8 * channel)) & 0xFF;
                cells.push_back(n ? sum / n : 0);
            }
    return cells;
}

double MeanDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i) d += std::fabs(a[i] - b[i]);
    return d / static_cast<double>(a.size());
}

double Spread(const std::vector<double>& a) {
    double mean = 0, var = 0;
    for (double v : a) mean += v;
    mean /= static_cast<double>(a.size());
    for (double v : a) var += (v - mean) * (v - mean);
    return std::sqrt(var / static_cast<double>(a.size()));
}

class WindowResizeTest : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(WindowResizeTest, TheMatchKeepsRunningAndIsDrawnAgainAtEachNewSize) {
    // The window shows its picture through the window's own surface, or
    // through SDL's renderer as on a scaled high-DPI screen.
    bool throughRenderer = GetParam();
    // Never a real display, even where one is set.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SNAKES_WINDOW_RENDERER", throughRenderer ? "1" : "0", 1);
    // A folder of this run's own: another test program on the machine may be
    // taking the same shots at the same time.
    std::string pattern = ::testing::TempDir() + (throughRenderer ? "resize-renderer-XXXXXX" : "resize-surface-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string dir = pattern + "/";
    struct Step {
        const char* action;  // a script line, or null for none
        const char* shot;
        int width, height;   // of the window; 0 where full screen decides
    };
    const Step steps[] = {
        {nullptr, "start", 540, 960},
        {"resize 541 961", "one-pixel", 541, 961},  // as little as one pixel once crashed the game
        {"resize 900 600", "landscape", 900, 600},
        {"resize 300 1000", "narrow", 300, 1000},
        {"resize 1080 1920", "full-size", 1080, 1920},
        {"fullscreen on", "full-screen", 0, 0},
        {"fullscreen off", "windowed", 0, 0},
        {"resize 360 640", "small", 360, 640},
    };
    // Game time stands still once the match is up, so every shot shows the same screen.
    std::string text = "wait 1\ntimescale 0\nwait 0.1\n";
    for (const Step& s : steps) {
        if (s.action) text += std::string(s.action) + "\nwait 0.1\n";
        text += "shot " + dir + s.shot + ".png\n";
    }
    text += "timescale 1\nwait 1\n";
    std::string scriptPath = dir + "script.txt";
    std::ofstream(scriptPath) << text;

    GameOptions o;
    o.scene = "SampleScene";
    o.script = scriptPath;
    o.seed = 7;
    o.windowWidth = 540;
    o.windowHeight = 960;
    ASSERT_EQ(RunWindowGame(o), 0);

    Shot first = Load(dir + "start.png");
    ASSERT_TRUE(first.Ok());
    std::vector<double> want = Grid(first);
    ASSERT_GT(Spread(want), 25) << "the first shot shows no board";
    for (const Step& s : steps) {
        SCOPED_TRACE(s.shot);
        Shot shot = Load(dir + s.shot + ".png");
        ASSERT_TRUE(shot.Ok());
        if (s.width) {
            EXPECT_EQ(shot.width, s.width);
            EXPECT_EQ(shot.height, s.height);
        }
        EXPECT_LT(MeanDifference(Grid(shot), want), 8);
        // The scene reaches every edge: no row or column of bars anywhere.
        int bars = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) bars += IsBar(shot.At(x, y)) ? 1 : 0;
        EXPECT_LT(bars, shot.width * shot.height / 1000) << "pixels of bare background";
        for (int x : {0, shot.width - 1}) {
            int column = 0;
            for (int y = 0; y < shot.height; ++y) column += IsBar(shot.At(x, y)) ? 1 : 0;
            EXPECT_LT(column, shot.height / 20) << "bars at column " << x;
        }
        for (int y : {0, shot.height - 1}) {
            int row = 0;
            for (int x = 0; x < shot.width; ++x) row += IsBar(shot.At(x, y)) ? 1 : 0;
            EXPECT_LT(row, shot.width / 20) << "bars at row " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shown, WindowResizeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ThroughTheRenderer" : "ThroughTheSurface"; });
