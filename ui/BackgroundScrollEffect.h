#pragma once
#include "engine/Component.h"

namespace engine {
class Renderer;
}

// Scrolls the texture of its own renderer sideways, factor texture widths
// per second of game time.
class BackgroundScrollEffect : public engine::Component {
public:
    engine::Renderer* rend = nullptr;
    float factor = 0.05f;
    // The current offset. With a repeating texture it is kept within one
    // texture width: the picture is the same, and a value that grew for days
    // would lose the precision to move by a frame's step.
    float t = 0;

    void Start() override;
    void Update(float deltaTime) override;
};
