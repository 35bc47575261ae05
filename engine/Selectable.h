#pragma once
#include "engine/Component.h"

namespace engine {

// A control the player can operate. A non-interactable control ignores taps
// (and is drawn dimmed).
class Selectable : public Component {
public:
    bool interactable = true;
    // False for a decoration that answers a tap (a mascot that wiggles):
    // Tab passes over it and Enter never presses it.
    bool navigable = true;
    // Operates the control as a tap on it would.
    virtual void Activate() {}
    bool CanActivate() const { return interactable && IsActiveAndEnabled(); }
};

}  // namespace engine
