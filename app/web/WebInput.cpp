/*
 * Carries browser events to the engine's input and keeps HTML inputs in step with the engine's
 * text fields. Touch, mouse and key callbacks receive the WebInput as user data and call its
 * methods, which turn CSS coordinates into logical ones and push taps and keys. SetMapping has to
 * supply the viewport before presses can land correctly. SyncFields decides each frame which field
 * an index means, and the page's field callbacks rely on that table.
 */
#include "app/web/WebInput.h"

#include <emscripten/html5.h>

#include "app/web/WebBridge.h"
#include "engine/Engine.h"
#include "engine/InputField.h"
#include "engine/render/KeyboardNavigator.h"

using engine::Key;

namespace web {

namespace {

constexpr const char* Screen = "#screen";
// The first finger down is the pointer; others are ignored until it lifts.
long activeTouch = -1;

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto* in = static_cast<WebInput*>(user);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        // The list also holds fingers that did not change in this event; acting on those would
        // repeat old presses.
        if (!t.isChanged) continue;
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART && activeTouch < 0) {
            activeTouch = t.identifier;
            in->Press(static_cast<float>(t.targetX), static_cast<float>(t.targetY));
        } else if (t.identifier == activeTouch && type == EMSCRIPTEN_EVENT_TOUCHEND) {
            // Cleared on lift and on cancel alike, or no later finger could become the pointer.
            activeTouch = -1;
            in->Release(static_cast<float>(t.targetX), static_cast<float>(t.targetY));
        } else if (t.identifier == activeTouch && type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
            activeTouch = -1;
            in->Cancel();
        }
    }
    // Taken, so the browser neither scrolls, zooms, opens a long-press menu
    // nor sends the same touch again as a mouse click.
    return EM_TRUE;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    // Other buttons are left to the browser, so a right click still opens its menu.
    if (e->button != 0) return EM_FALSE;
    auto* in = static_cast<WebInput*>(user);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN)
        in->Press(static_cast<float>(e->targetX), static_cast<float>(e->targetY));
    else
        in->Release(static_cast<float>(e->targetX), static_cast<float>(e->targetY));
    return EM_TRUE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
    auto* in = static_cast<WebInput*>(user);
    // Ctrl and the Meta key count as one modifier, which makes Key decline the browser's shortcuts
    // on either kind of keyboard.
    return in->Key(e->key, type == EMSCRIPTEN_EVENT_KEYDOWN, e->repeat != 0, e->shiftKey != 0,
                   e->ctrlKey != 0 || e->metaKey != 0)
               ? EM_TRUE
               : EM_FALSE;
}

// Every listener of the game's input pointed at `in`, or removed with null:
// one list, so the destructor takes down exactly what Install set up.
void Listen(WebInput* in) {
    // A null callback is how Emscripten removes a listener.
    const bool on = in != nullptr;
    emscripten_set_touchstart_callback(Screen, in, EM_TRUE, on ? OnTouch : nullptr);
    emscripten_set_touchend_callback(Screen, in, EM_TRUE, on ? OnTouch : nullptr);
    emscripten_set_touchcancel_callback(Screen, in, EM_TRUE, on ? OnTouch : nullptr);
    emscripten_set_mousedown_callback(Screen, in, EM_TRUE, on ? OnMouse : nullptr);
    // A release off the canvas still ends the press (and makes no tap there).
    emscripten_set_mouseup_callback(Screen, in, EM_TRUE, on ? OnMouse : nullptr);
    // Keys are heard on the window because a canvas gets key events only while it has focus.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, in, EM_TRUE, on ? OnKey : nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, in, EM_TRUE, on ? OnKey : nullptr);
}

}  // namespace

WebInput::WebInput(engine::Engine& e, engine::render::KeyboardNavigator& n) : engine(e), navigator(n) {}

// The listeners hold a raw pointer to this object, so they must be gone before it is.
WebInput::~WebInput() { Listen(nullptr); }

void WebInput::Install() {
    Listen(this);
    web_back_install();
}

void WebInput::SetMapping(const engine::render::Viewport& v, float ratio) {
    viewport = v;
    // Later divided by in SyncFields, so it must stay above zero; a ratio that is not positive
    // becomes 1.
    pixelsPerCss = ratio > 0 ? ratio : 1;
}

engine::Vec2 WebInput::ToLogical(float cssX, float cssY) const {
    // With 2 canvas pixels per CSS pixel, a touch at CSS (10, 30) is looked up at pixel (20, 60).
    return viewport.ToLogical({cssX * pixelsPerCss, cssY * pixelsPerCss});
}

void WebInput::Press(float x, float y) {
    engine::Vec2 pixel{x * pixelsPerCss, y * pixelsPerCss};
    // The bars beside a letterboxed screen take no presses.
    if (!viewport.Contains(pixel)) return;
    tap.Press(ToLogical(x, y));
}

void WebInput::Release(float x, float y) {
    // Gives no position when the press and release do not make a tap, and then nothing is pushed.
    auto at = tap.Release(ToLogical(x, y));
    if (!at) return;
    navigator.ClearFocus();
    engine.GetInput().PushTap(*at);
}

// Sends the press and release together, since the back button has no separate moment of letting
// go.
void WebInput::Back() {
    engine.GetInput().PushKeyDown(Key::Escape);
    engine.GetInput().PushKeyUp(Key::Escape);
}

bool WebInput::Key(const std::string& key, bool down, bool repeat, bool shift, bool ctrl) {
    // Typing in a field is the HTML input's; its Enter and Escape come
    // through FieldKey.
    if (HtmlFieldFocused() || ctrl) return false;
    auto& input = engine.GetInput();
    auto push = [&](engine::Key k) {
        if (down)
            input.PushKeyDown(k);
        else
            input.PushKeyUp(k);
    };
    if (key == "Escape") {
        // A held Escape counts once, so it cannot step back through several screens.
        if (!repeat) push(Key::Escape);
    } else if (key == "Tab") {
        // Repeats are let through here: holding Tab keeps moving the focus, backwards with Shift.
        if (down) navigator.FocusNext(engine, shift);
        push(Key::Tab);
    } else if (key == "Enter") {
        // Activates once per physical press, while the key itself is still pushed on repeats.
        if (down && !repeat) navigator.Activate(engine);
        push(Key::Return);
    } else if (key == " ") {
        if (down && !repeat) navigator.Activate(engine);
        push(Key::Space);
    } else if (key == "ArrowLeft") {
        push(Key::Left);
    } else if (key == "ArrowRight") {
        push(Key::Right);
    } else if (key == "ArrowUp") {
        push(Key::Up);
    } else if (key == "ArrowDown") {
        push(Key::Down);
    } else {
        // Not used by the game, so the callback returns false and the browser keeps its own
        // action.
        return false;
    }
    return true;
}

engine::InputField* WebInput::Field(int index) const {
    // The index comes from the page, so it is checked against the table.
    if (index < 0 || index >= static_cast<int>(fields.size())) return nullptr;
    // May be null even for a valid index, as SyncFields leaves empty slots; callers must test it.
    return fields[index].Get();
}

void WebInput::FieldText(int index, const std::string& text) {
    engine::InputField* f = Field(index);
    // Text can arrive after the field has left the screen or been disabled; it is dropped then.
    if (!f || !f->CanActivate()) return;
    f->SetFocused(true);
    f->SetText(text);
}

void WebInput::FieldFocus(int index, bool focused) {
    engine::InputField* f = Field(index);
    // A blur clears the record only if it names the field that holds it. If field 2 gains focus
    // before field 1 reports its blur, 2 stays recorded. This runs before the null check, so the
    // record follows the HTML input even when its field is gone.
    htmlFocus = focused ? index : (htmlFocus == index ? -1 : htmlFocus);
    if (!f) return;
    if (focused) {
        if (!f->CanActivate()) return;
        // As a tap on it would: every other field lets go.
        for (engine::InputField* other : engine.FindObjectsOfType<engine::InputField>())
            if (other != f) other->SetFocused(false);
        navigator.ClearFocus();
        f->SetFocused(true);
    } else {
        f->SetFocused(false);
    }
}

void WebInput::FieldKey(int index, int which) {
    auto& input = engine.GetInput();
    // 1 stands for Return; any other value is taken as Escape.
    engine::Key k = which == 1 ? Key::Return : Key::Escape;
    input.PushKeyDown(k);
    input.PushKeyUp(k);
}

void WebInput::SyncFields() {
    std::vector<engine::InputField*> shown;
    for (engine::InputField* f : engine.FindObjectsOfType<engine::InputField>())
        if (f->CanActivate() && engine::render::KeyboardNavigator::Reachable(engine, *f)) shown.push_back(f);
    // Takes the longer of the two lists, so inputs no longer needed are still visited and cleared.
    // With 1 field shown and 3 slots from before, slots 1 and 2 get an empty placement; the tables
    // never shrink.
    size_t count = std::max(shown.size(), fields.size());
    fields.resize(count);
    placed.resize(count);
    for (size_t i = 0; i < count; ++i) {
        Placed p;
        engine::InputField* f = i < shown.size() ? shown[i] : nullptr;
        fields[i] = f;
        if (f) {
            const engine::Transform& t = f->gameObject->transform;
            engine::Affine m = t.WorldMatrix();
            // Two opposite corners in local space, measured from the pivot. A 200 by 40 field with
            // its pivot in the middle gives (-100, 20) and (100, -20).
            engine::Vec2 a = viewport.ToPixel(m.Apply({-t.pivot.x * t.size.x, (1 - t.pivot.y) * t.size.y}));
            engine::Vec2 b = viewport.ToPixel(m.Apply({(1 - t.pivot.x) * t.size.x, -t.pivot.y * t.size.y}));
            // The smaller coordinate and the absolute difference give a proper rectangle whichever
            // way the axes run; dividing turns canvas pixels into CSS pixels.
            p.x = std::min(a.x, b.x) / pixelsPerCss;
            p.y = std::min(a.y, b.y) / pixelsPerCss;
            p.w = std::abs(b.x - a.x) / pixelsPerCss;
            p.h = std::abs(b.y - a.y) / pixelsPerCss;
            p.text = f->GetText();
            p.limit = f->characterLimit;
            p.focused = f->IsFocused();
        }
        // Calls the script only when position, text, limit or focus has changed since the last
        // placement, so a still screen costs no page updates.
        if (p == placed[i]) continue;
        placed[i] = p;
        // The font is half the field's height: a field 40 CSS pixels high gets 20 pixel text.
        web_field_place(static_cast<int>(i), p.x, p.y, p.w, p.h, p.h * 0.5f, p.text.data(),
                        static_cast<int>(p.text.size()), p.limit, p.focused ? 1 : 0);
    }
}

}  // namespace web

extern "C" {
// Set by the game at start; the page's callbacks reach the input through it.
web::WebInput* webInputForPage = nullptr;
}
