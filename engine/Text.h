#pragma once
#include <string>

#include "engine/Graphic.h"

namespace engine {

// A text label in a UI layer.
class Text : public Graphic {
public:
    enum class Align { Left, Center, Right };

    Text() { raycastTarget = false; }

    std::string text;
    float fontSize = 48;
    bool bold = false;
    Align alignment = Align::Center;
    // Kept on one line: shrunk to fit the rectangle's width, down to
    // minScale of fontSize, then cut with an ellipsis (names, scores).
    bool singleLine = false;
    float minScale = 0.7f;
};

}  // namespace engine
