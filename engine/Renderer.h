#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A textured surface whose texture can be shifted. With wrap the texture
// repeats, so an offset that grows without bound scrolls forever.
class Renderer : public Component {
public:
    std::string texture;
    Vec2 mainTextureOffset;
    bool wrap = true;
    Vec2 size{1, 1};
};

}  // namespace engine
