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
};

}  // namespace engine
