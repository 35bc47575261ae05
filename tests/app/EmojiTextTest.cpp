#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/desktop/CairoCanvas.h"

// Names with emoji on the desktop: drawn in colour where the system has a
// colour emoji font, and as one clear replacement sign where it has none
// (never as a box of tiny hex digits).
namespace {

using engine::render::Font;
using engine::render::Paint;

constexpr const char* Snake = "\xF0\x9F\x90\x8D";  // U+1F40D

struct Picture {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 80);
    ~Picture() { cairo_surface_destroy(surface); }
    // Pixels whose colour is far from grey: only a colour glyph makes them,
    // the text itself being drawn in black.
    int Coloured() {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface), n = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x) {
                const unsigned char* p = data + y * stride + x * 4;
                int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
                if (p[3] > 128 && hi - lo > 60) ++n;
            }
        return n;
    }
};

bool EmojiFontInstalled() {
    for (const char* f : {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
                          "/usr/share/fonts/noto/NotoColorEmoji.ttf"})
        if (std::ifstream(f).good()) return true;
    return false;
}

// Run in a fresh process (fontconfig reads its configuration once): 0 when
// the snake and a joined family each measure as one replacement sign and
// nothing coloured is drawn.
int DrawWithoutEmojiFonts(const std::string& config) {
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    Picture picture;
    desktop::CairoCanvas canvas(picture.surface);
    Font font{40, false};
    float sign = canvas.MeasureText("\xEF\xBF\xBD", font).width;  // U+FFFD
    float snake = canvas.MeasureText(Snake, font).width;
    float family =
        canvas.MeasureText("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", font).width;
    canvas.FillText(Snake, 4, 56, font, Paint::Solid({0, 0, 0, 1}));
    return sign > 0 && snake == sign && family == sign && picture.Coloured() == 0 ? 0 : 1;
}

}  // namespace

TEST(EmojiText, AnEmojiIsDrawnInColourWhenAColourEmojiFontIsInstalled) {
    if (!EmojiFontInstalled()) GTEST_SKIP() << "no colour emoji font on this system (fonts-noto-color-emoji)";
    Picture picture;
    desktop::CairoCanvas canvas(picture.surface);
    canvas.FillText(std::string("Zo\xC3\xAB ") + Snake, 4, 56, Font{40, true}, Paint::Solid({0, 0, 0, 1}));
    EXPECT_GT(picture.Coloured(), 100);
}

TEST(EmojiText, WithoutAnEmojiFontAnEmojiShowsAsOneReplacementSign) {
    // In a fresh process whose font configuration leaves every emoji font out.
    char dir[] = "/tmp/emoji-fontsXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string config = std::string(dir) + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                             "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                             "  <selectfont><rejectfont><glob>*Emoji*</glob><glob>*emoji*</glob>"
                             "<glob>*Symbola*</glob></rejectfont></selectfont>\n</fontconfig>\n";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(DrawWithoutEmojiFonts(config)), ::testing::ExitedWithCode(0), "");
    std::remove(config.c_str());
    rmdir(dir);
}
