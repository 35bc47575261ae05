#pragma once
#include <string>

#include "engine/Graphic.h"

namespace engine {

// A picture in a UI layer. The picture is named; the drawing layer owns what
// each name looks like. A filled image shows only fillAmount of itself.
class Image : public Graphic {
public:
    enum class FillMethod { None, Horizontal, Radial };

    std::string sprite;
    FillMethod fillMethod = FillMethod::None;

    float FillAmount() const { return fillAmount; }
    // Limited to 0..1, as a fill cannot be more than whole or less than empty.
    void SetFillAmount(float v) { fillAmount = Clamp01(v); }

private:
    float fillAmount = 1;
};

}  // namespace engine
