#include "effects/LadderRig.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "effects/RigBuilder.h"

int LadderRig::RungCount(float length) {
    return std::max(2, static_cast<int>(std::floor(length / RungSpacing)));
}

std::shared_ptr<const engine::SkeletonData> LadderRig::Build(engine::Vec2 footToTop) {
    // Every match scene asks again for its board's rigs; engines on several
    // threads (bots, test devices) may ask at once, and the map is shared.
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    static std::map<std::pair<float, float>, std::shared_ptr<const engine::SkeletonData>> made;
    auto key = std::make_pair(footToTop.x, footToTop.y);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    return made[key] = Make(footToTop);
}

std::shared_ptr<const engine::SkeletonData> LadderRig::Make(engine::Vec2 footToTop) {
    using P = RigBuilder::Property;
    RigBuilder rig("ladder");
    float length = std::sqrt(footToTop.x * footToTop.x + footToTop.y * footToTop.y);
    float degrees = 90;
    if (length > 1e-4f)
        degrees = std::atan2(footToTop.y, footToTop.x) * 180.0f / 3.14159265358979f;
    else
        length = 1;  // a degenerate ladder still stands one square tall

    const int root = rig.Bone("root", -1, {0, 0});
    // x runs along the ladder from the foot, y across it.
    const int base = rig.Bone("base", root, {0, 0}, degrees, length);
    const int railLeft = rig.Bone("railLeft", base, {0, HalfWidth}, 0, length);
    const int railRight = rig.Bone("railRight", base, {0, -HalfWidth}, 0, length);
    const engine::Color wood{0.78f, 0.52f, 0.28f};
    rig.Slot("railLeft", railLeft, "ladder/rail", {length / 2, 0}, {length + 0.2f, 0.1f}, wood);
    rig.Slot("railRight", railRight, "ladder/rail", {length / 2, 0}, {length + 0.2f, 0.1f}, wood);

    const int count = RungCount(length);
    std::vector<int> rungs(count), glows(count);
    for (int j = 0; j < count; ++j) {
        float x = (j + 0.5f) * length / count;
        rungs[j] = rig.Bone("rung" + std::to_string(j), base, {x, 0}, 0, HalfWidth * 2);
        glows[j] = rig.Bone("glow" + std::to_string(j), rungs[j], {0, 0});
        rig.BoneAt(glows[j]).alpha = 0;
    }
    // Glows first so every rung is drawn over its own light.
    for (int j = 0; j < count; ++j)
        rig.Slot("glow" + std::to_string(j), glows[j], "ladder/rung-glow", {0, 0}, {0.32f, HalfWidth * 2 + 0.22f});
    for (int j = 0; j < count; ++j)
        rig.Slot("rung" + std::to_string(j), rungs[j], "ladder/rung", {0, 0}, {0.09f, HalfWidth * 2}, wood);

    auto& rise = rig.Animation("rise", 1.0f);
    RigBuilder::Key(rise, railLeft, P::ScaleX, {{0, 1}, {0.45f, 1.06f}, {1.0f, 1}});
    RigBuilder::Key(rise, railRight, P::ScaleX, {{0, 1}, {0.45f, 1.06f}, {1.0f, 1}});
    RigBuilder::Key(rise, base, P::ScaleY, {{0, 1}, {0.45f, 1.1f}, {1.0f, 1}});
    // From the foot up, each rung lights, lifts and swells a little, and stays lit.
    for (int j = 0; j < count; ++j) {
        float s = 0.7f * j / std::max(1, count - 1);
        RigBuilder::Key(rise, rungs[j], P::ScaleY, {{s, 1}, {s + 0.1f, 1.3f}, {s + 0.3f, 1}});
        RigBuilder::Key(rise, rungs[j], P::X, {{s, 0}, {s + 0.1f, 0.08f}, {s + 0.3f, 0}});
        RigBuilder::Key(rise, glows[j], P::Alpha, {{s, 0}, {s + 0.08f, 1}, {1.0f, 1}});
    }

    auto& rest = rig.Animation("rest", 0.4f);
    // The lights fade out together.
    for (int j = 0; j < count; ++j) RigBuilder::Key(rest, glows[j], P::Alpha, {{0, 0.6f}, {0.4f, 0}});
    return rig.Finish();
}
