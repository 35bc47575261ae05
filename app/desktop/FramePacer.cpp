#include "app/desktop/FramePacer.h"

#include <algorithm>

namespace desktop {

void FramePacer::Frame(const std::vector<engine::render::PixelRect>& changed, long long pictureArea, bool input) {
    if (input) {
        calmFrames = 0;
        region = {};
        framesSinceWhole = 0;
        return;
    }
    if (changed.empty()) {
        ++calmFrames;
        ++framesSinceWhole;
        return;
    }
    long long area = 0;
    for (const auto& r : changed) area += static_cast<long long>(r.w) * r.h;
    if (static_cast<double>(area) >= WholeShare * static_cast<double>(pictureArea)) {
        // The whole picture, as a slow drift steps it now and then: calm
        // while such steps come seldom, as the drift keeps its pace at 30.
        bool seldom = framesSinceWhole >= WholeEveryFrames;
        framesSinceWhole = 0;
        if (seldom) {
            ++calmFrames;
        } else {
            calmFrames = 0;
            region = {};
        }
        return;
    }
    ++framesSinceWhole;
    area = 0;
    engine::render::PixelRect box = changed.front();
    for (const auto& r : changed) {
        area += static_cast<long long>(r.w) * r.h;
        int right = std::max(box.Right(), r.Right()), bottom = std::max(box.Bottom(), r.Bottom());
        box.x = std::min(box.x, r.x);
        box.y = std::min(box.y, r.y);
        box.w = right - box.x;
        box.h = bottom - box.y;
    }
    bool small = static_cast<double>(area) <= CalmShare * static_cast<double>(pictureArea);
    bool inPlace = !region.Empty() && region.Intersection(box) == box;
    if (small && (inPlace || region.Empty())) {
        if (region.Empty()) region = box;
        ++calmFrames;
        return;
    }
    // Something new: the full rate again, and this change is where calm
    // would have to keep to from now on.
    calmFrames = 0;
    region = small ? box : engine::render::PixelRect{};
}

}  // namespace desktop
