#pragma once
#include <memory>

#include "engine/SkeletonAnimation.h"

// The skeleton of a board snake lying from its head square to its tail
// square: a chain of body bones from the tail to the head, then the head and
// its jaw. Coordinates are world units relative to the head square's centre.
// Animations: "bite" (1.2 s: the head rears and lunges twice, the jaw snaps,
// a wave runs down the body) and "rest" (a short settle into the rest pose).
class SnakeRig {
public:
    static constexpr int MinBodyBones = 8;
    static constexpr float BiteSeconds = 1.2f;

    // headToTail is the tail square's centre minus the head square's centre.
    // The colour variant picks one of a few skins.
    // The same arguments give the same (shared, immutable) skeleton, so a
    // board that is built again for every match reuses its snakes.
    static std::shared_ptr<const engine::SkeletonData> Build(engine::Vec2 headToTail, int colourVariant);
    static int BodyBoneCount(float length);

private:
    static std::shared_ptr<const engine::SkeletonData> Make(engine::Vec2 headToTail, int colourVariant);
};
