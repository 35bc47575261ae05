#pragma once
#include "engine/Math.h"
#include "engine/Transform.h"

namespace engine::render {

// Where the logical portrait screen (origin at the centre, y up) lies on a
// target of pixels (origin top-left, y down): scaled to fit whole and
// centred, with bars on the sides that do not fit.
struct Viewport {
    static constexpr float LogicalWidth = 1080;
    static constexpr float LogicalHeight = 1920;

    float scale = 1;        // target pixels per logical unit
    float offsetX = 0;      // target pixel of the logical screen's left edge
    float offsetY = 0;      // target pixel of its top edge
    int targetWidth = 1080, targetHeight = 1920;

    static Viewport Fit(int targetWidth, int targetHeight);

    float PixelWidth() const { return LogicalWidth * scale; }
    float PixelHeight() const { return LogicalHeight * scale; }
    // Logical units to target pixels, as one affine map.
    Affine LogicalToPixel() const;
    Vec2 ToPixel(Vec2 logical) const;
    Vec2 ToLogical(Vec2 pixel) const;
    // Whether a target pixel lies on the logical screen (not on a bar).
    bool Contains(Vec2 pixel) const;
};

}  // namespace engine::render
