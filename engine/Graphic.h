#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// Something drawn in a UI layer. A graphic that is a raycast target takes the
// taps that land on its rectangle, so a panel's background blocks everything
// beneath it.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
};

}  // namespace engine
