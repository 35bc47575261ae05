#pragma once
#include <memory>

#include "engine/SkeletonAnimation.h"

// A friendly cartoon snake sitting up in a coil, about 3 units tall, origin
// at the bottom of its coil. Animations by index for an Actor: "appear",
// "idle" (a loop), "blink", "attack", "none".
class MascotRig {
public:
    static std::shared_ptr<const engine::SkeletonData> Build();
};
