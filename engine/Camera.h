#pragma once
#include <string>

#include "engine/Component.h"

namespace engine {

// An orthographic 2D camera: the world point at its position is drawn at the
// centre of the screen, pixelsPerUnit logical pixels to one world unit.
class Camera : public Component {
public:
    float pixelsPerUnit = 100;
    // A picture drawn over the whole screen behind the world, however the
    // screen is shaped; empty for the renderer's own.
    std::string backdrop;
};

}  // namespace engine
