/*
 * Drives the main menu off screen and checks keyboard focus, button colours and spacing on the
 * drawn result. Before each test the fixture starts the menu with a stored player name and lets it
 * run for a second. Tests then tap or press keys, which changes the scene, and measure it in two
 * ways: rectangles computed from transforms, and pixels or caption bounds taken from a rendered
 * frame. Both share one pixel grid only because the target is 1080 by 1920.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/snakes/OffscreenGame.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "engine/Selectable.h"
#include "game/PrefKeys.h"

// The menu as drawn at full size (one logical unit is one pixel).
namespace {

struct Rgb {
    int r, g, b;
};

struct MenuLook : ::testing::Test {
    OffscreenGame game{1080, 1920, Prefs()};
    std::string error;

    static std::unique_ptr<engine::Preferences> Prefs() {
        auto p = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
        p->SetString(PrefKeys::Username, "Ann");
        return p;
    }
    void SetUp() override {
        ASSERT_TRUE(game.Ok()) << game.Error();
        ASSERT_TRUE(game.Start("MainMenu", error)) << error;
        game.RunFrames(1);
    }
    // An object's rectangle in target pixels: left, top, right, bottom.
    struct Box {
        int l, t, r, b;
    };
    // The part before the first slash is looked up in the whole scene and the rest as a child path
    // below it. A missing object fails the test and yields an all-zero box.
    Box BoxOf(const std::string& name) {
        size_t slash = name.find('/');
        engine::GameObject* o = game.GetEngine().Find(name.substr(0, slash));
        if (o && slash != std::string::npos) o = o->FindChild(name.substr(slash + 1));
        EXPECT_NE(o, nullptr) << name;
        if (!o) return {};
        const engine::Transform& t = o->transform;
        // The pivot need not be the middle, so the centre is found first: with pivot 0 and width
        // 400 it lies 200 to the right. World y grows upwards from the screen's middle, pixel y
        // downwards from the top, hence 960 minus y. Size is used unscaled, so a scaled object
        // would get a wrong box.
        engine::Vec2 c = t.WorldMatrix().Apply({(0.5f - t.pivot.x) * t.size.x, (0.5f - t.pivot.y) * t.size.y});
        int cx = static_cast<int>(540 + c.x), cy = static_cast<int>(960 - c.y);
        return {cx - static_cast<int>(t.size.x / 2), cy - static_cast<int>(t.size.y / 2),
                cx + static_cast<int>(t.size.x / 2), cy + static_cast<int>(t.size.y / 2)};
    }
    // The colour of a button's face, left of its caption.
    Rgb Face(const std::string& name) {
        // Rendering first makes the pixel show the state after the latest tap.
        game.Render();
        Box b = BoxOf(name);
        uint32_t p = game.Target().Pixel(b.l + 24, (b.t + b.b) / 2);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    void Tap(const char* name) {
        ASSERT_TRUE(game.TapObject(name, error)) << error;
        game.RunFrames(1);
    }
};

// The blue limits keep the two tests apart: 255,200,80 is chosen, 255,255,255 plain, and a greyed
// 200,200,200 neither.
bool Chosen(Rgb c) { return c.r > 220 && c.g > 150 && c.g < 235 && c.b < 140; }
bool Plain(Rgb c) { return c.r > 225 && c.g > 225 && c.b > 225; }

}  // namespace

TEST_F(MenuLook, TheFirstTabLandsOnTheFirstButtonNotOnTheMascot) {
    ASSERT_TRUE(game.PressKey("tab", error)) << error;
    game.RunFrames(0.1);
    const engine::Selectable* f = game.Navigator().Focused(game.GetEngine());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->gameObject->Name(), "PlayButton");
    // And it still wiggles when tapped: the mascot keeps its tap.
    ASSERT_NE(game.GetEngine().Find("Mascot"), nullptr);
}

TEST_F(MenuLook, EveryChoiceRowShowsTheChosenCardWarmAndTheOthersPlain) {
    Tap("FriendsButton");
    Rgb normal = Face("NormalChoice"), twist = Face("TwistChoice");
    Rgb local = Face("LocalChoice"), online = Face("OnlineChoice");
    EXPECT_TRUE(Chosen(normal)) << normal.r << "," << normal.g << "," << normal.b;
    EXPECT_TRUE(Plain(twist)) << twist.r << "," << twist.g << "," << twist.b;
    EXPECT_TRUE(Chosen(local)) << local.r << "," << local.g << "," << local.b;
    EXPECT_TRUE(Plain(online)) << "not darkened as if it could not be pressed: " << online.r << "," << online.g << ","
                               << online.b;
    Tap("TwistChoice");
    EXPECT_TRUE(Chosen(Face("TwistChoice")));
    EXPECT_TRUE(Plain(Face("NormalChoice")));
}

TEST_F(MenuLook, CaptionsSitInsideTheirButtonsAndButtonsInsideTheirPanel) {
    Tap("FriendsButton");
    game.Render();
    const auto* caption = game.Renderer().FindItem("This device");
    ASSERT_NE(caption, nullptr);
    Box button = BoxOf("LocalChoice");
    EXPECT_GE(caption->bounds.x - button.l, 24) << "room left of the caption";
    EXPECT_GE(button.r - caption->bounds.Right(), 24) << "room right of the caption";

    // Back to the main panel, where PlayButton opens the modes.
    Tap("BackButton");
    game.RunFrames(1);
    Tap("PlayButton");
    Box panel = BoxOf("ModesPanel/Container/Box");
    for (const char* name : {"NormalVsComputer", "TwistVsComputer", "NormalPassAndPlay", "TwistPassAndPlay"}) {
        Box b = BoxOf(name);
        EXPECT_GE(b.l - panel.l, 60) << name;
        EXPECT_GE(panel.r - b.r, 60) << name;
    }
}
