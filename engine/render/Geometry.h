#pragma once
#include <algorithm>

namespace engine::render {

// A rectangle of whole target pixels (origin top-left, y down).
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool Intersects(const PixelRect& o) const {
        return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom();
    }
    PixelRect Intersection(const PixelRect& o) const {
        int l = std::max(x, o.x), t = std::max(y, o.y);
        int r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
        return r > l && b > t ? PixelRect{l, t, r - l, b - t} : PixelRect{};
    }
    bool operator==(const PixelRect&) const = default;
};

// A part of an image in its own fractions: (0, 0, 1, 1) is the whole image.
struct ImageRegion {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    bool Whole() const { return u0 <= 0 && v0 <= 0 && u1 >= 1 && v1 >= 1; }
    bool operator==(const ImageRegion&) const = default;
};

}  // namespace engine::render
