#pragma once
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/TapGesture.h"
#include "engine/render/Viewport.h"

namespace engine {
class Engine;
class InputField;
namespace render {
class KeyboardNavigator;
}  // namespace render
}  // namespace engine

namespace web {

// The page's touches, mouse and keys as the engine's input. A touch or a
// click becomes a tap by the engine's tap rule; Escape and the browser's
// back button are the back key; Tab, Enter and Space work the controls as
// on the desktop. Every text field on screen gets a real HTML input laid
// over it, invisible but for the phone's keyboard it opens when tapped:
// what is typed there becomes the field's text (filtered and limited by the
// field itself) and Enter in it is the engine's Return.
class WebInput {
public:
    WebInput(engine::Engine& engine, engine::render::KeyboardNavigator& navigator);
    ~WebInput();
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    // Starts listening on the screen canvas and the window.
    void Install();
    // Where the logical screen lies: the viewport on the canvas and how many
    // canvas pixels make one CSS pixel.
    void SetMapping(const engine::render::Viewport& viewport, float pixelsPerCss);
    // Lays the HTML inputs over the fields on screen; once a frame.
    void SyncFields();

    // --- from the page ---------------------------------------------------------
    void Press(float cssX, float cssY);
    void Release(float cssX, float cssY);
    void Cancel() { tap.Cancel(); }
    // A key by its DOM name; true when the game used it.
    bool Key(const std::string& key, bool down, bool repeat, bool shift, bool ctrl);
    void FieldText(int index, const std::string& text);
    void FieldFocus(int index, bool focused);
    void FieldKey(int index, int which);
    void Back();

    bool HtmlFieldFocused() const { return htmlFocus >= 0; }

private:
    engine::Vec2 ToLogical(float cssX, float cssY) const;
    engine::InputField* Field(int index) const;

    engine::Engine& engine;
    engine::render::KeyboardNavigator& navigator;
    engine::TapGesture tap;
    engine::render::Viewport viewport;
    float pixelsPerCss = 1;
    std::vector<engine::Ref<engine::InputField>> fields;  // by HTML input index
    struct Placed {
        float x = 0, y = 0, w = 0, h = 0;
        std::string text;
        int limit = 0;
        bool focused = false;
        bool operator==(const Placed&) const = default;
    };
    std::vector<Placed> placed;
    int htmlFocus = -1;
};

}  // namespace web
