#include "engine/render/Viewport.h"

#include <algorithm>

namespace engine::render {

Viewport Viewport::Fit(int w, int h) {
    Viewport v;
    v.targetWidth = std::max(1, w);
    v.targetHeight = std::max(1, h);
    v.scale = std::min(v.targetWidth / LogicalWidth, v.targetHeight / LogicalHeight);
    v.offsetX = (v.targetWidth - LogicalWidth * v.scale) / 2;
    v.offsetY = (v.targetHeight - LogicalHeight * v.scale) / 2;
    return v;
}

Affine Viewport::LogicalToPixel() const {
    Affine m;
    m.a = scale;
    m.b = 0;
    m.c = 0;
    m.d = -scale;
    m.tx = offsetX + scale * LogicalWidth / 2;
    m.ty = offsetY + scale * LogicalHeight / 2;
    return m;
}

Vec2 Viewport::ToPixel(Vec2 p) const { return LogicalToPixel().Apply(p); }

Vec2 Viewport::ToLogical(Vec2 p) const {
    if (scale <= 0) return {};
    return {(p.x - offsetX) / scale - LogicalWidth / 2, LogicalHeight / 2 - (p.y - offsetY) / scale};
}

bool Viewport::Contains(Vec2 p) const {
    return p.x >= offsetX && p.y >= offsetY && p.x < offsetX + PixelWidth() && p.y < offsetY + PixelHeight();
}

}  // namespace engine::render
