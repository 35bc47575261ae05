#pragma once
#include <cstdint>

namespace engine {

// Frame timing. Game time is scaled by timeScale (0 holds every scaled wait,
// glide and tumble); unscaled time always runs.
struct Time {
    double time = 0;           // scaled game time since the engine started, seconds
    double unscaledTime = 0;   // real time since the engine started, seconds
    float deltaTime = 0;       // scaled duration of this frame
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    uint64_t frameCount = 0;
};

}  // namespace engine
