#pragma once
#include "engine/Component.h"

// Fades its object in each time it is switched on, so a figure that the
// match shows only now and then (a hidden snake coming out to bite) comes
// into view instead of popping up. Switching it off stays immediate.
class FadeInOnShow : public engine::Component {
public:
    float seconds = 0.2f;

    void OnEnable() override;
    void Update(float deltaTime) override;
};
