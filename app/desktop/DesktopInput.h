#pragma once
#include <functional>

#include "engine/Math.h"
#include "engine/TapGesture.h"

union SDL_Event;

namespace engine {
class Engine;
namespace render {
class KeyboardNavigator;
struct Viewport;
}  // namespace render
}  // namespace engine

namespace desktop {

// Turns SDL's events into the engine's input: a click or a touch becomes a
// tap in the UI's logical units by the engine's tap rule; Escape is the back key; Tab walks the
// controls; Enter and Space operate the chosen or the default control (the
// die in a match); typed and pasted text goes to the focused input field.
class DesktopInput {
public:
    // Where pointer positions land: a point in window units (or a touch in
    // fractions of the window) as a pixel of the composited picture, false
    // on the letterbox bars; and such a pixel in the UI's logical units.
    struct PointerMap {
        std::function<bool(float x, float y, engine::Vec2& pixel)> fromWindow;
        std::function<bool(float fx, float fy, engine::Vec2& pixel)> fromTouch;
        std::function<engine::Vec2(engine::Vec2 pixel)> toLogical;
    };

    DesktopInput(engine::Engine& engine, engine::render::KeyboardNavigator& navigator, PointerMap map);

    // Returns false when the event asks the application to quit.
    bool Handle(const SDL_Event& event);
    // Whether a text field has the focus (text input is on while it has).
    bool TextFieldFocused() const;

    // Logical distance a press may travel and still count as a tap.
    static constexpr float TapSlop = engine::TapGesture::TapSlop;

private:
    void Press(engine::Vec2 target);
    void Release(engine::Vec2 target);
    void KeyEvent(int keycode, int modifiers, bool down, bool repeat);

    engine::Engine& engine;
    engine::render::KeyboardNavigator& navigator;
    PointerMap map;
    engine::TapGesture tap;
};

}  // namespace desktop
