#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// Text placed in the world (on the board) rather than in a UI layer.
class TextMesh : public Component {
public:
    std::string text;
    float characterSize = 0.3f;
    Color color = Color::White();
    // Used when the object has no sprite; a label on a picture takes the
    // picture's order so that it stays on it.
    int sortingOrder = 0;
};

}  // namespace engine
