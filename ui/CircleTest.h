#pragma once
#include "engine/Component.h"

namespace engine {
class Image;
}

// A countdown ring: every second one second less, the ring's fill showing
// what is left of a full 30 seconds. At 0 it stays empty.
class CircleTest : public engine::Component {
public:
    static constexpr float FullRingSeconds = 30;

    int totalTime = 30;
    engine::Image* image = nullptr;

    void Start() override;
    void UpdateTime();
};
