#pragma once
#include <memory>

#include "engine/SkeletonAnimation.h"

// The skeleton of a ladder standing from its foot to its top: a base bone
// turned along the ladder carrying two rail bones and evenly spaced rungs,
// each rung with a glow that is dark at rest. Coordinates are relative to the
// foot. Animations: "rise" (1 s: the rails stretch and the rungs light and
// lift one after another from the foot up) and "rest".
class LadderRig {
public:
    static constexpr float RungSpacing = 0.45f;
    static constexpr float HalfWidth = 0.28f;

    // The same argument gives the same (shared, immutable) skeleton, so a
    // board that is built again for every match reuses its ladders.
    static std::shared_ptr<const engine::SkeletonData> Build(engine::Vec2 footToTop);
    static int RungCount(float length);

private:
    static std::shared_ptr<const engine::SkeletonData> Make(engine::Vec2 footToTop);
};
