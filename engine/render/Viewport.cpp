#include "engine/render/Viewport.h"

#include <algorithm>

namespace engine::render {

Viewport Viewport::Fit(int w, int h) {
    Viewport v;
    v.targetWidth = std::max(1, w);
    v.targetHeight = std::max(1, h);
    // The reference screen as large as fits whole; then the logical screen
    // grows along the side with room to spare, up to the target's edges.
    v.scale = std::min(v.targetWidth / ReferenceWidth, v.targetHeight / ReferenceHeight);
    v.logicalWidth = std::max(ReferenceWidth, v.targetWidth / v.scale);
    v.logicalHeight = std::max(ReferenceHeight, v.targetHeight / v.scale);
    // It reaches every edge (to rounding, which must not leave a sliver of
    // the target outside it).
    v.offsetX = 0;
    v.offsetY = 0;
    return v;
}

Affine Viewport::LogicalToPixel() const {
    Affine m;
    m.a = scale;
    m.b = 0;
    m.c = 0;
    m.d = -scale;
    m.tx = offsetX + scale * logicalWidth / 2;
    m.ty = offsetY + scale * logicalHeight / 2;
    return m;
}

Vec2 Viewport::ToPixel(Vec2 p) const { return LogicalToPixel().Apply(p); }

Vec2 Viewport::ToLogical(Vec2 p) const {
    if (scale <= 0) return {};
    return {(p.x - offsetX) / scale - logicalWidth / 2, logicalHeight / 2 - (p.y - offsetY) / scale};
}

bool Viewport::Contains(Vec2 p) const {
    return p.x >= offsetX && p.y >= offsetY && p.x < offsetX + PixelWidth() && p.y < offsetY + PixelHeight();
}

}  // namespace engine::render
