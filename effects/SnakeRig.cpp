#include "effects/SnakeRig.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <string>
#include <vector>

#include "effects/RigBuilder.h"

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float SegmentLength = 0.45f;
constexpr int MaxBodyBones = 24;

float Degrees(float radians) { return radians * 180.0f / Pi; }

float Wrap(float degrees) {
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    return degrees;
}

engine::Color Skin(int variant) {
    static const engine::Color skins[] = {
        {0.36f, 0.72f, 0.30f}, {0.95f, 0.55f, 0.20f}, {0.60f, 0.40f, 0.80f},
        {0.85f, 0.30f, 0.30f}, {0.20f, 0.65f, 0.70f},
    };
    int n = static_cast<int>(sizeof skins / sizeof skins[0]);
    return skins[((variant % n) + n) % n];
}

}  // namespace

int SnakeRig::BodyBoneCount(float length) {
    int n = static_cast<int>(std::ceil(length / SegmentLength));
    return std::clamp(n, MinBodyBones, MaxBodyBones);
}

std::shared_ptr<const engine::SkeletonData> SnakeRig::Build(engine::Vec2 headToTail, int colourVariant) {
    // Every match scene asks again for its board's rigs; engines on several
    // threads (bots, test devices) may ask at once, and the map is shared.
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    static std::map<std::tuple<float, float, int>, std::shared_ptr<const engine::SkeletonData>> made;
    auto key = std::make_tuple(headToTail.x, headToTail.y, colourVariant);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    return made[key] = Make(headToTail, colourVariant);
}

std::shared_ptr<const engine::SkeletonData> SnakeRig::Make(engine::Vec2 headToTail, int colourVariant) {
    using P = RigBuilder::Property;
    RigBuilder rig("snake");
    const float length = std::sqrt(headToTail.x * headToTail.x + headToTail.y * headToTail.y);
    const int count = BodyBoneCount(length);

    // The body lies along a gentle S between the squares: points from the tail
    // (t = 0) to the head (t = 1), pulled sideways by whole half-waves so both
    // ends sit exactly on their squares.
    engine::Vec2 across = length > 1e-4f ? engine::Vec2{-headToTail.y / length, headToTail.x / length}
                                         : engine::Vec2{0, 1};
    int halfWaves = std::max(1, static_cast<int>(std::lround(length / 2.5f)));
    float amplitude = std::min(0.4f, 0.1f + 0.06f * length);
    std::vector<engine::Vec2> points(count + 1);
    for (int i = 0; i <= count; ++i) {
        float t = static_cast<float>(i) / count;
        float side = amplitude * std::sin(Pi * halfWaves * t);
        points[i] = headToTail * (1 - t) + across * side;
    }
    if (length <= 1e-4f) {
        // A degenerate snake (head and tail on one square) still gets a body.
        for (int i = 0; i <= count; ++i) points[i] = {-0.4f + 0.4f * i / count, 0};
    }

    const engine::Color skin = Skin(colourVariant);
    const int root = rig.Bone("root", -1, {0, 0});
    std::vector<int> body(count);
    std::vector<float> segLength(count), angle(count);
    for (int i = 0; i < count; ++i) {
        engine::Vec2 d = points[i + 1] - points[i];
        segLength[i] = std::sqrt(d.x * d.x + d.y * d.y);
        angle[i] = Degrees(std::atan2(d.y, d.x));
    }
    for (int i = 0; i < count; ++i) {
        std::string name = "body" + std::to_string(i);
        if (i == 0)
            body[i] = rig.Bone(name, root, points[0], angle[0], segLength[0]);
        else
            body[i] = rig.Bone(name, body[i - 1], {segLength[i - 1], 0}, Wrap(angle[i] - angle[i - 1]),
                               segLength[i]);
        // Thin at the tail, full just behind the head.
        float f = static_cast<float>(i) / std::max(1, count - 1);
        float width = 0.16f + 0.2f * std::sqrt(f);
        rig.Slot(name, body[i], i == 0 ? "snake/tail" : "snake/body", {segLength[i] / 2, 0},
                 {segLength[i] * 1.3f, width}, skin);
    }
    const int head = rig.Bone("head", body[count - 1], {segLength[count - 1], 0}, 0, 0.5f);
    const int jaw = rig.Bone("jaw", head, {0.04f, -0.09f}, 0, 0.36f);
    const int tongue = rig.Bone("tongue", head, {0.4f, -0.02f}, 0, 0.24f);
    rig.BoneAt(tongue).alpha = 0;
    rig.Slot("jaw", jaw, "snake/jaw", {0.18f, 0}, {0.38f, 0.16f}, skin);
    rig.Slot("tongue", tongue, "snake/tongue", {0.12f, 0}, {0.26f, 0.07f});
    rig.Slot("head", head, "snake/head", {0.18f, 0.03f}, {0.62f, 0.46f}, skin);

    auto& bite = rig.Animation("bite", BiteSeconds);
    // Rear back, strike, recoil, strike again, settle. The neck (the last
    // two body bones) stretches with the strike so the head stays on it; the
    // head's own length undoes the stretch it inherits, so only the neck grows.
    const std::vector<engine::SkeletonData::Key> neckKeys = {
        {0, 1}, {0.15f, 0.8f}, {0.3f, 1.5f}, {0.5f, 1}, {0.62f, 0.9f}, {0.76f, 1.35f}, {1.0f, 1}};
    const engine::SkeletonData::Timeline neck{0, P::ScaleX, neckKeys};
    const engine::SkeletonData::Timeline swell{0, P::ScaleX, {{0, 1}, {0.3f, 1.22f}, {0.5f, 1}, {0.76f, 1.12f}, {1.0f, 1}}};
    const int neckBones = std::min(2, count);
    for (int n = count - neckBones; n < count; ++n) RigBuilder::Key(bite, body[n], P::ScaleX, neckKeys);
    std::vector<engine::SkeletonData::Key> headLength, headWidth;
    for (int k = 0; k <= 24; ++k) {
        float t = BiteSeconds * k / 24;
        float inherited = std::pow(neck.Evaluate(t), static_cast<float>(neckBones));
        headLength.push_back({t, swell.Evaluate(t) / inherited});
        headWidth.push_back({t, swell.Evaluate(t)});
    }
    RigBuilder::Key(bite, head, P::X, {{0, 0}, {0.15f, -0.04f}, {0.3f, 0.1f}, {0.5f, 0}, {0.76f, 0.06f}, {1.0f, 0}});
    RigBuilder::Key(bite, head, P::Rotation, {{0, 0}, {0.15f, 14}, {0.3f, -6}, {0.5f, 0}, {0.76f, -4}, {1.0f, 0}});
    RigBuilder::Key(bite, head, P::ScaleX, std::move(headLength));
    RigBuilder::Key(bite, head, P::ScaleY, std::move(headWidth));
    RigBuilder::Key(bite, jaw, P::Rotation,
                    {{0, 0}, {0.2f, -42}, {0.34f, 0}, {0.66f, -30}, {0.82f, 0}});
    RigBuilder::Key(bite, tongue, P::Alpha, {{0, 0}, {0.04f, 1}, {0.14f, 0}, {0.9f, 0}, {0.95f, 1}, {1.08f, 0}});
    RigBuilder::Key(bite, tongue, P::ScaleX, {{0, 0.4f}, {0.08f, 1.2f}, {0.14f, 0.4f}, {0.95f, 1.2f}, {1.08f, 0.4f}});
    // A wave runs down the body from the head, fading in and out so the
    // bite starts and ends on the rest pose.
    for (int i = 0; i < count; ++i) {
        std::vector<engine::SkeletonData::Key> keys;
        float phase = (count - 1 - i) * 0.7f;
        for (int k = 0; k <= 12; ++k) {
            float t = BiteSeconds * k / 12;
            float envelope = std::sin(Pi * t / BiteSeconds);
            keys.push_back({t, 7.0f * envelope * std::sin(2 * Pi * t / 0.6f - phase)});
        }
        RigBuilder::Key(bite, body[i], P::Rotation, std::move(keys));
    }

    auto& rest = rig.Animation("rest", 0.8f);
    // One slow breath: the body swells a little and the head nods.
    for (int i = 0; i < count; ++i)
        RigBuilder::Key(rest, body[i], P::ScaleY, {{0, 1}, {0.4f, 1.06f}, {0.8f, 1}});
    RigBuilder::Key(rest, head, P::Rotation, {{0, 0}, {0.4f, 3}, {0.8f, 0}});
    return rig.Finish();
}
