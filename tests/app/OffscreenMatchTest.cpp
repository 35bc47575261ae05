#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop/ScreenshotScript.h"
#include "app/snakes/GameRuntime.h"
#include "app/snakes/OffscreenGame.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "game/BoardLayout.h"
#include "game/PrefKeys.h"
#include "game/Player.h"

// Real pixels: the match scene composited by SDL's software renderer.
namespace {

constexpr float PixelsPerUnit = 100;
constexpr float CameraY = -0.5f;

struct Rgb {
    int r, g, b;
};

Rgb At(desktop::OffscreenTarget& t, int x, int y) {
    uint32_t p = t.Pixel(x, y);
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

template <class Pred>
int Count(desktop::OffscreenTarget& t, int x0, int y0, int w, int h, Pred pred) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (pred(At(t, x, y))) ++n;
    return n;
}

// The red token's own colour, and nothing else on the board near it.
// The average colour of a box, as the eye sees a small area.
Rgb Mean(desktop::OffscreenTarget& t, int x0, int y0, int w, int h) {
    int r = 0, g = 0, b = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            Rgb c = At(t, x, y);
            r += c.r;
            g += c.g;
            b += c.b;
        }
    int n = w * h;
    return {r / n, g / n, b / n};
}

bool TokenRed(Rgb c) { return c.r > 190 && c.g < 70 && c.b < 70; }
// The cream face of the results card.
bool PanelCream(Rgb c) { return c.r > 245 && c.g > 235 && c.b > 200; }

std::unique_ptr<engine::Preferences> MemoryPrefs() {
    auto prefs = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    prefs->SetString(PrefKeys::Username, "Ann");
    return prefs;
}

class OffscreenMatchTest : public ::testing::Test {
protected:
    OffscreenMatchTest() : game(1080, 1920, MemoryPrefs(), 12345) {}
    void SetUp() override {
        ASSERT_TRUE(game.Ok()) << game.Error();
        std::string error;
        ASSERT_TRUE(game.Start("SampleScene", error)) << error;
    }
    OffscreenGame game;
};

}  // namespace

TEST_F(OffscreenMatchTest, ATokenOnSquare57IsDrawnInsideThatSquare) {
    game.RunFrames(0.5);
    engine::Vec3 square = BoardLayout::SquareCentre(57);
    int cx = static_cast<int>(540 + square.x * PixelsPerUnit);
    int cy = static_cast<int>(960 - (square.y - CameraY) * PixelsPerUnit);
    game.Render();
    int before = Count(game.Target(), cx - 50, cy - 50, 100, 100, TokenRed);

    engine::GameObject* token = game.GetEngine().Find("RedToken");
    ASSERT_NE(token, nullptr);
    auto* player = token->GetComponent<Player>();
    ASSERT_NE(player, nullptr);
    engine::Vec3 at = square + player->positionOffset;
    at.z = token->transform.Position().z;
    player->currentPosition = 57;
    player->nextPosition = at;
    token->transform.SetPosition(at);
    game.RunFrames(1.0 / 60);
    game.Render();

    int inside = Count(game.Target(), cx - 50, cy - 50, 100, 100, TokenRed);
    EXPECT_EQ(before, 0);
    EXPECT_GT(inside, 100);  // the body of a token 42 pixels across
    // And it is not drawn on the squares beside it.
    EXPECT_EQ(Count(game.Target(), cx - 150, cy - 50, 100, 100, TokenRed), 0);
    EXPECT_EQ(Count(game.Target(), cx + 50, cy - 50, 100, 100, TokenRed), 0);
}

TEST_F(OffscreenMatchTest, TheResultsPanelIsOnScreenAtTheEndOfAScriptedMatch) {
    // The person rolls with Enter whenever the die can be rolled (and turns
    // down the video offer the same way); the bot plays itself.
    desktop::ScreenshotScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("until GameOverPanel 1800\n  key enter\n  wait 0.5\nend\nwait 1.5\n", "match.txt", error))
        << error;
    game.Render();
    int creamBefore = Count(game.Target(), 140, 360, 800, 1200, PanelCream);
    ASSERT_TRUE(script.Run(game, error)) << error;
    game.Render();

    int cream = Count(game.Target(), 140, 360, 800, 1200, PanelCream);
    EXPECT_GT(cream, 800 * 1200 / 3);
    EXPECT_LT(creamBefore, 800 * 1200 / 20);
    bool headline = false;
    for (const auto& item : game.Renderer().Items())
        if (item.name.rfind("Player ", 0) == 0 && item.name.find(" won!") != std::string_view::npos) headline = true;
    EXPECT_TRUE(headline);
}

TEST_F(OffscreenMatchTest, AResizedPictureShowsTheSameBoardAtItsNewSize) {
    game.RunFrames(0.5);
    game.GetEngine().SetTimeScale(0);
    game.Render();
    // The middle of a few squares, in full-size pixels.
    std::vector<std::pair<int, int>> points;
    std::vector<Rgb> before;
    for (int square : {1, 10, 45, 91, 100}) {
        engine::Vec3 c = BoardLayout::SquareCentre(square);
        int x = static_cast<int>(540 + c.x * PixelsPerUnit), y = static_cast<int>(960 - (c.y - CameraY) * PixelsPerUnit);
        points.emplace_back(x, y);
        before.push_back(Mean(game.Target(), x - 40, y - 40, 80, 80));
    }
    std::string error;
    ASSERT_TRUE(game.Resize(540, 960, error)) << error;
    game.RunFrames(1.0 / 60);
    game.Render();
    ASSERT_EQ(game.Target().Width(), 540);
    ASSERT_EQ(game.Target().Height(), 960);
    for (size_t i = 0; i < points.size(); ++i) {
        Rgb now = Mean(game.Target(), points[i].first / 2 - 20, points[i].second / 2 - 20, 40, 40);
        EXPECT_NEAR(now.r, before[i].r, 8) << i;
        EXPECT_NEAR(now.g, before[i].g, 8) << i;
        EXPECT_NEAR(now.b, before[i].b, 8) << i;
    }
    // A size that cannot be made keeps the picture there is.
    EXPECT_FALSE(game.Resize(0, 960, error));
    EXPECT_EQ(game.Target().Width(), 540);
}
