#pragma once
#include "engine/Math.h"
#include "engine/Transform.h"

namespace engine::render {

// Where the logical screen (origin at the centre, y up) lies on a target of
// pixels (origin top-left, y down). The logical screen fills the whole
// target: its short side keeps the reference size (1080 across a portrait
// phone, 1920 down a wide window) and the other side grows with the
// target's shape, so a taller phone gets a taller screen and a tablet or a
// desktop window a wider one, never bars.
struct Viewport {
    static constexpr float ReferenceWidth = 1080;
    static constexpr float ReferenceHeight = 1920;

    float scale = 1;        // target pixels per logical unit
    float offsetX = 0;      // target pixel of the logical screen's left edge
    float offsetY = 0;      // target pixel of its top edge
    float logicalWidth = ReferenceWidth, logicalHeight = ReferenceHeight;
    int targetWidth = 1080, targetHeight = 1920;

    static Viewport Fit(int targetWidth, int targetHeight);

    Vec2 LogicalSize() const { return {logicalWidth, logicalHeight}; }
    float PixelWidth() const { return logicalWidth * scale; }
    float PixelHeight() const { return logicalHeight * scale; }
    // Logical units to target pixels, as one affine map.
    Affine LogicalToPixel() const;
    Vec2 ToPixel(Vec2 logical) const;
    Vec2 ToLogical(Vec2 pixel) const;
    // Whether a target pixel lies on the logical screen.
    bool Contains(Vec2 pixel) const;
};

}  // namespace engine::render
