/*
 * Feeds hand-made SDL mouse, touch, key and text events to DesktopInput and checks which buttons
 * of a small canvas fire and what a text field holds. The fixture maps window points through a
 * Viewport fitted to 1000 x 1000, and each button it makes adds its name to a shared list when
 * clicked. Events go in through Handle, and an engine tick follows before the results are read, so
 * a test sends input, runs a frame and then compares.
 */
#include "app/desktop/DesktopInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/render/KeyboardNavigator.h"
#include "engine/render/Viewport.h"

using namespace engine;

namespace {

// A window 1000 x 1000 units wide with the portrait picture letterboxed in
// its middle, as DesktopWindow maps it.
class DesktopInputTest : public ::testing::Test {
protected:
    DesktopInputTest() : viewport(render::Viewport::Fit(1000, 1000)) {
        // These functions capture the fixture and read its viewport at each call. The point is
        // filled in even when it lies on a bar; the returned flag tells whether it is inside the
        // picture.
        map.fromWindow = [this](float x, float y, Vec2& p) {
            p = {x, y};
            return viewport.Contains(p);
        };
        // SDL reports a touch as a fraction of the window, so 0.5 becomes 500 of the 1000 units.
        map.fromTouch = [this](float fx, float fy, Vec2& p) {
            p = {fx * 1000, fy * 1000};
            return viewport.Contains(p);
        };
        map.toLogical = [this](Vec2 p) { return viewport.ToLogical(p); };
        input = std::make_unique<desktop::DesktopInput>(e, nav, map);
        canvas = e.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->transform.size = Canvas::ReferenceSize;
    }
    Button* MakeButton(const std::string& name, Vec2 at, GameObject* parent = nullptr) {
        GameObject* o = e.CreateObject(name, parent ? parent : canvas);
        o->transform.size = {300, 150};
        o->transform.SetAnchoredPosition(at);
        o->AddComponent<Image>();
        auto* b = o->AddComponent<Button>();
        // The name is captured by value because the listener runs long after this call has
        // returned.
        b->AddListener([this, name] { clicks.push_back(name); });
        return b;
    }
    // Where a logical point shows in the window.
    Vec2 Window(Vec2 logical) { return viewport.ToPixel(logical); }
    void Click(Vec2 down, Vec2 up) {
        // This local event hides the engine member of the same name; Frame below still ticks the
        // engine.
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(down.x);
        e.button.y = static_cast<int>(down.y);
        input->Handle(e);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.x = static_cast<int>(up.x);
        e.button.y = static_cast<int>(up.y);
        input->Handle(e);
        Frame();
    }
    void Click(Vec2 at) { Click(at, at); }
    // Sends a press and its release without running a frame, so several keys can arrive within one
    // tick.
    void Key(SDL_Keycode key, Uint16 mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        input->Handle(e);
        e.type = SDL_KEYUP;
        input->Handle(e);
    }
    void Text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event's text is a fixed array: the copy is cut to fit and always ends in a zero
        // byte.
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        input->Handle(e);
    }
    void Frame() { e.Tick(1.0 / 60); }

    // Members are destroyed in reverse order, so input goes before the map, the navigator and the
    // engine it was built with.
    Engine e;
    render::KeyboardNavigator nav;
    render::Viewport viewport;
    desktop::DesktopInput::PointerMap map;
    std::unique_ptr<desktop::DesktopInput> input;
    GameObject* canvas;
    std::vector<std::string> clicks;
};

}  // namespace

TEST_F(DesktopInputTest, AClickInTheLetterboxedWindowTapsTheButtonUnderIt) {
    MakeButton("a", {-250, 0});
    MakeButton("b", {250, 0});
    Click(Window({250, 0}));
    EXPECT_EQ(clicks, (std::vector<std::string>{"b"}));
}

TEST_F(DesktopInputTest, AVisiblePanelTakesTheClickMeantForWhatLiesBeneath) {
    MakeButton("under", {0, 0});
    GameObject* panel = e.CreateObject("Panel", canvas);
    panel->transform.size = Canvas::ReferenceSize;
    panel->AddComponent<Image>();
    MakeButton("onPanel", {0, -500}, panel);
    // The panel has an Image but no Button, so it takes this click and nothing is recorded.
    Click(Window({0, 0}));
    EXPECT_TRUE(clicks.empty());
    Click(Window({0, -500}));
    EXPECT_EQ(clicks, (std::vector<std::string>{"onPanel"}));
    panel->SetActive(false);
    Click(Window({0, 0}));
    EXPECT_EQ(clicks.back(), "under");
}

TEST_F(DesktopInputTest, ANonInteractableButtonIgnoresClicks) {
    MakeButton("off", {0, 0})->interactable = false;
    Click(Window({0, 0}));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(DesktopInputTest, ADragIsNotATapAndTheBarsTakeNoClicks) {
    MakeButton("a", {0, 0});
    // The button is 150 units high, so a release 300 units from the press is outside it.
    Click(Window({0, 0}), Window({0, 300}));
    EXPECT_TRUE(clicks.empty());
    Click({5, 500});  // on the left bar
    EXPECT_TRUE(clicks.empty());
}

TEST_F(DesktopInputTest, ATouchTapsLikeAClickAndItsMouseCopyIsSkipped) {
    MakeButton("a", {0, 0});
    Vec2 w = Window({0, 0});
    SDL_Event t{};
    t.type = SDL_FINGERDOWN;
    t.tfinger.touchId = 1;
    // The inverse of fromTouch: window units back to the fractions SDL sends.
    t.tfinger.x = w.x / 1000;
    t.tfinger.y = w.y / 1000;
    input->Handle(t);
    // SDL also sends a mouse event for a touch, marked with SDL_TOUCH_MOUSEID. The copies are
    // interleaved with the finger events here, and if both counted, "a" would be listed twice.
    SDL_Event copy{};
    copy.type = SDL_MOUSEBUTTONDOWN;
    copy.button.which = SDL_TOUCH_MOUSEID;
    copy.button.button = SDL_BUTTON_LEFT;
    copy.button.x = static_cast<int>(w.x);
    copy.button.y = static_cast<int>(w.y);
    input->Handle(copy);
    t.type = SDL_FINGERUP;
    input->Handle(t);
    copy.type = SDL_MOUSEBUTTONUP;
    input->Handle(copy);
    Frame();
    EXPECT_EQ(clicks, (std::vector<std::string>{"a"}));
}

TEST_F(DesktopInputTest, EscapeIsTheBackKey) {
    Key(SDLK_ESCAPE);
    Frame();
    EXPECT_TRUE(e.GetInput().GetKeyDown(Key::Escape));
    // A second tick with no new event ends the key-down state, so one press is seen for one frame.
    Frame();
    EXPECT_FALSE(e.GetInput().GetKeyDown(Key::Escape));
}

TEST_F(DesktopInputTest, TabChoosesAControlAndEnterOrSpaceOperatesIt) {
    MakeButton("top", {0, 300});
    MakeButton("bottom", {0, -300});
    Frame();
    // Two Tabs go past "top" to "bottom", which Return presses. Shift+Tab then steps back to "top"
    // for Space to press, hence the order of the expected list.
    Key(SDLK_TAB);
    Key(SDLK_TAB);
    Key(SDLK_RETURN);
    Frame();
    Key(SDLK_TAB, KMOD_LSHIFT);
    Key(SDLK_SPACE);
    Frame();
    EXPECT_EQ(clicks, (std::vector<std::string>{"bottom", "top"}));
}

TEST_F(DesktopInputTest, TypedTextReachesTheFocusedFieldAndASpaceThereIsALetter) {
    MakeButton("confirm", {0, -400});
    GameObject* o = e.CreateObject("Field", canvas);
    o->transform.size = {600, 120};
    o->AddComponent<Image>();
    auto* field = o->AddComponent<InputField>();
    field->characterLimit = 16;
    field->SetFocused(true);
    // Looks the button up by name each time it is asked, and gives Enter something to press while
    // the field has the focus.
    nav.SetDefaultAction([](const Engine& en) -> Selectable* {
        return en.Find("confirm")->GetComponent<Selectable>();
    });
    Frame();
    Text("Zoë");
    // One press of the space bar comes as a key event and as text; together they must add a single
    // space.
    Key(SDLK_SPACE);
    Text(" ");
    Text("名前");
    Frame();
    EXPECT_EQ(field->GetText(), "Zoë 名前");
    EXPECT_TRUE(clicks.empty());  // the space typed, it did not press anything
    // Backspace removes a whole character, not a byte: the last one takes three bytes in UTF-8.
    Key(SDLK_BACKSPACE);
    Frame();
    EXPECT_EQ(field->GetText(), "Zoë 名");
    Key(SDLK_RETURN);  // Enter confirms
    Frame();
    EXPECT_EQ(clicks, (std::vector<std::string>{"confirm"}));
}
