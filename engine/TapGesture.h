#pragma once
#include <optional>

#include "engine/Math.h"

namespace engine {

// When a press and its release count as a tap, the same for every backend
// (mouse, touch, a phone's browser): the tap lands where the press began,
// on release, unless the pointer travelled farther than TapSlop logical
// units in between, as a drag or a scroll attempt would. Positions are in
// the UI's logical units.
class TapGesture {
public:
    static constexpr float TapSlop = 48;

    void Press(Vec2 logical) { pressed = logical; }
    // The tap the release makes, if any; the press is over either way.
    std::optional<Vec2> Release(Vec2 logical);
    // A press that ends without a tap (a touch the system took away).
    void Cancel() { pressed.reset(); }
    bool Pressed() const { return pressed.has_value(); }

private:
    std::optional<Vec2> pressed;
};

}  // namespace engine
