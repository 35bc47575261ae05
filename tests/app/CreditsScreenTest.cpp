/*
 * Opens the credits card from the main menu off screen, with in-memory preferences, and checks
 * that each credit line is in the draw list, almost opaque, inside the picture's width and made of
 * enough dark pixels to read. The frames have to run past the slide before Render, because both
 * the item positions and the pixels are read from that one render.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/snakes/OffscreenGame.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "game/PrefKeys.h"

// What a player sees of the credits card a moment after opening it.
namespace {

std::unique_ptr<engine::Preferences> MemoryPrefs() {
    auto prefs = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    prefs->SetString(PrefKeys::Username, "Ann");
    return prefs;
}

// Letters: pixels much darker than the cream card they sit on.
int DarkPixels(desktop::OffscreenTarget& t, const engine::render::PixelRect& r) {
    int n = 0;
    // Clipped to the picture, so a box that reaches past an edge is counted only where there are
    // pixels.
    for (int y = std::max(0, r.y); y < std::min(t.Height(), r.y + r.h); ++y)
        for (int x = std::max(0, r.x); x < std::min(t.Width(), r.x + r.w); ++x) {
            uint32_t p = t.Pixel(x, y);
            // Brightness from 0 to 255 with weights 3, 6 and 1 out of 10: pure red gives 765 / 10
            // = 76 and counts as dark, white gives 255 and does not.
            int lum = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
            if (lum < 130) ++n;
        }
    return n;
}

}  // namespace

TEST(CreditsScreenTest, EveryLineIsDrawnAndReadableAsSoonAsTheCardHasSlidIn) {
    OffscreenGame game(1080, 1920, MemoryPrefs(), 3);
    ASSERT_TRUE(game.Ok()) << game.Error();
    std::string error;
    ASSERT_TRUE(game.Start("MainMenu", error)) << error;
    game.RunFrames(0.5);
    ASSERT_TRUE(game.TapObject("CreditsButton", error)) << error;
    // The card slides in for 0.3 s.
    game.RunFrames(0.4);
    game.Render();
    for (const char* line : {"Game design and code: the Snakes & Ladders team",
                             "Board, tokens and characters: drawn in vectors", "Music and sounds: made for this game",
                             "Rules: the old race game, with square snakes and prime ladders", "Thank you for playing!"}) {
        SCOPED_TRACE(line);
        const auto* item = game.Renderer().FindItem(line);
        ASSERT_NE(item, nullptr) << "not drawn";
        EXPECT_GT(item->command.tint.a, 0.95f);
        EXPECT_GE(item->bounds.x, 0);
        EXPECT_LE(item->bounds.Right(), 1080);
        EXPECT_GT(DarkPixels(game.Target(), item->bounds), 200);
    }
}
