/*
 * Builds closed shapes from the virtual path primitives, adding to the current path without
 * filling or stroking it.
 */
#include "engine/render/VectorCanvas.h"

#include <algorithm>

namespace engine::render {

namespace {
constexpr float Pi = 3.14159265358979f;
}

void VectorCanvas::Rect(float x, float y, float w, float h) {
    MoveTo(x, y);
    LineTo(x + w, y);
    LineTo(x + w, y + h);
    LineTo(x, y + h);
    ClosePath();
}

void VectorCanvas::RoundedRect(float x, float y, float w, float h, float radius) {
    // A 40 x 10 box with radius 8 gets 5, so opposite corners never overlap.
    float r = std::max(0.0f, std::min(radius, std::min(w, h) / 2));
    if (r <= 0) {
        Rect(x, y, w, h);
        return;
    }
    MoveTo(x + r, y);
    // Arc joins itself to the current point by a line, which draws the straight sides.
    Arc(x + w - r, y + r, r, -Pi / 2, 0);
    Arc(x + w - r, y + h - r, r, 0, Pi / 2);
    Arc(x + r, y + h - r, r, Pi / 2, Pi);
    Arc(x + r, y + r, r, Pi, Pi * 1.5f);
    ClosePath();
}

void VectorCanvas::Circle(float cx, float cy, float radius) {
    MoveTo(cx + radius, cy);
    Arc(cx, cy, radius, 0, 2 * Pi);
    ClosePath();
}

void VectorCanvas::Ellipse(float cx, float cy, float rx, float ry) {
    if (rx <= 0 || ry <= 0) return;
    Save();
    Translate(cx, cy);
    Scale(rx, ry);
    MoveTo(1, 0);
    Arc(0, 0, 1, 0, 2 * Pi);
    ClosePath();
    // Points were transformed when added, so the ellipse keeps its shape while later line widths
    // stay unscaled.
    Restore();
}

}  // namespace engine::render
