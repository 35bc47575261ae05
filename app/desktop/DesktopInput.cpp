/*
 * Sorts SDL events into pointer, text and key input. Pointer positions are mapped to picture
 * pixels, then to logical units, and go through one tap gesture shared by mouse and touch; only a
 * finished tap reaches the engine. Typed text is passed on directly. Keys go to the engine's input
 * queue, and some also drive the keyboard navigator first, depending on whether a text field has
 * the focus.
 */
#include "app/desktop/DesktopInput.h"

#include <SDL.h>

#include <optional>
#include <string>

#include "engine/Engine.h"
#include "engine/InputField.h"
#include "engine/render/KeyboardNavigator.h"

using engine::Key;

namespace desktop {

// The engine and navigator are held by reference and must outlive this object.
DesktopInput::DesktopInput(engine::Engine& e, engine::render::KeyboardNavigator& n, PointerMap m)
    : engine(e), navigator(n), map(std::move(m)) {}

bool DesktopInput::TextFieldFocused() const {
    // Focus alone is not enough: a field that is disabled or inactive does not count.
    for (engine::InputField* f : engine.FindObjectsOfType<engine::InputField>())
        if (f->IsFocused() && f->IsActiveAndEnabled()) return true;
    return false;
}

void DesktopInput::Press(engine::Vec2 target) { tap.Press(map.toLogical(target)); }

void DesktopInput::Release(engine::Vec2 target) {
    // A release whose press was never taken, such as one begun on the bars, does nothing.
    if (!tap.Pressed()) return;
    std::optional<engine::Vec2> at = tap.Release(map.toLogical(target));
    if (!at) return;
    // A pointer in use hides the keyboard's choice.
    navigator.ClearFocus();
    engine.GetInput().PushTap(*at);
}

// Only SDL_QUIT gives false; events of no interest are ignored and give true.
bool DesktopInput::Handle(const SDL_Event& e) {
    engine::Vec2 p;
    switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_MOUSEBUTTONDOWN:
            // Touches arrive as finger events too; their mouse copies are skipped.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (map.fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y), p)) Press(p);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            // The result is ignored on purpose, unlike for a press: letting go outside the picture
            // must still end the gesture.
            map.fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y), p);
            Release(p);
            break;
        case SDL_FINGERDOWN:
            // The reverse case: finger events SDL makes from the mouse are skipped, as the button
            // events already cover them.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            if (map.fromTouch(e.tfinger.x, e.tfinger.y, p)) Press(p);
            break;
        case SDL_FINGERUP:
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            map.fromTouch(e.tfinger.x, e.tfinger.y, p);
            Release(p);
            break;
        case SDL_TEXTINPUT:
            engine.GetInput().PushText(e.text.text);
            break;
        case SDL_KEYDOWN:
            KeyEvent(e.key.keysym.sym, e.key.keysym.mod, true, e.key.repeat != 0);
            break;
        case SDL_KEYUP:
            KeyEvent(e.key.keysym.sym, e.key.keysym.mod, false, false);
            break;
        default: break;
    }
    return true;
}

void DesktopInput::KeyEvent(int sym, int mod, bool down, bool repeat) {
    auto& input = engine.GetInput();
    auto push = [&](Key k) {
        if (down)
            input.PushKeyDown(k);
        else
            input.PushKeyUp(k);
    };
    bool typing = TextFieldFocused();
    // KMOD_GUI lets the Command key on a Mac work like Ctrl.
    bool ctrl = (mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    switch (sym) {
        case SDLK_ESCAPE:
            // Holding the key counts as one press; the key-up still passes, as it comes with
            // repeat false.
            if (!repeat) push(Key::Escape);
            break;
        case SDLK_BACKSPACE:
            // Held down, it keeps deleting.
            push(Key::Backspace);
            break;
        case SDLK_TAB:
            // Repeats are let through, so a held Tab keeps walking.
            if (down) navigator.FocusNext(engine, (mod & KMOD_SHIFT) != 0);
            push(Key::Tab);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            // Unlike Space, Enter activates even while a text field has the focus.
            if (down && !repeat) navigator.Activate(engine);
            push(Key::Return);
            break;
        case SDLK_SPACE:
            // In a text field a space is a letter (it arrives as text).
            if (down && !repeat && !typing) navigator.Activate(engine);
            push(Key::Space);
            break;
        case SDLK_v:
            if (down && ctrl) {
                if (char* clip = SDL_GetClipboardText()) {
                    // The text is queued ahead of the Paste key. SDL allocates the clipboard
                    // string, so it is freed with SDL_free.
                    input.PushText(clip);
                    SDL_free(clip);
                }
                push(Key::Paste);
            }
            break;
        case SDLK_INSERT:
            if (down && (mod & KMOD_SHIFT)) {
                if (char* clip = SDL_GetClipboardText()) {
                    input.PushText(clip);
                    SDL_free(clip);
                }
                push(Key::Paste);
            }
            break;
        case SDLK_a:
            // Select-all is for a text field; the letter itself arrives as text.
            if (ctrl) push(Key::SelectAll);
            break;
        case SDLK_LEFT: push(Key::Left); break;
        case SDLK_RIGHT: push(Key::Right); break;
        case SDLK_UP: push(Key::Up); break;
        case SDLK_DOWN: push(Key::Down); break;
        case SDLK_HOME: push(Key::Home); break;
        case SDLK_END: push(Key::End); break;
        case SDLK_DELETE: push(Key::Delete); break;
        default: break;
    }
}

}  // namespace desktop
