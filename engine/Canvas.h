#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// Marks the root of a UI layer drawn in screen space in logical units
// (origin at the screen centre, y up). Higher sortingOrder draws on top and
// receives taps first.
class Canvas : public Component {
public:
    int sortingOrder = 0;
    // Logical size of the screen this layer is laid out for.
    static constexpr Vec2 ReferenceSize{1080, 1920};
};

}  // namespace engine
