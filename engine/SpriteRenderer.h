#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A named picture drawn in the world, tinted by color.
class SpriteRenderer : public Component {
public:
    std::string sprite;
    Color color = Color::White();
    Vec2 size{1, 1};  // world units
    int sortingOrder = 0;
};

}  // namespace engine
