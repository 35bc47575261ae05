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
    // Logical size of the screen this layer is designed for: the smallest
    // it is laid out on. A taller or wider screen makes the layer taller or
    // wider (see Engine::ScreenSize), and anchors place what it holds.
    static constexpr Vec2 ReferenceSize{1080, 1920};
};

}  // namespace engine
