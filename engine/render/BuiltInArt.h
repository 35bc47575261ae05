#pragma once

namespace engine::render {

class VectorCanvas;

// The few pictures the drawing layer needs for itself, whatever the game's art.
enum class BuiltInArt {
    White,      // a plain white square, tinted into panels, overlays and the caret
    FocusRing,  // the outline around the control the keyboard points at
};

void DrawBuiltIn(BuiltInArt which, VectorCanvas& canvas);

}  // namespace engine::render
