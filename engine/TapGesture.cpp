/*
 * Turns a remembered press and its release into a tap, clearing the press before judging the
 * distance travelled.
 */
#include "engine/TapGesture.h"

#include <cmath>

namespace engine {

std::optional<Vec2> TapGesture::Release(Vec2 logical) {
    if (!pressed) return std::nullopt;
    Vec2 at = *pressed;
    pressed.reset();
    float dx = logical.x - at.x, dy = logical.y - at.y;
    if (std::sqrt(dx * dx + dy * dy) > TapSlop) return std::nullopt;
    return at;
}

}  // namespace engine
