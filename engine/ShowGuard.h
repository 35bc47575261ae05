#pragma once
#include "engine/Component.h"

namespace engine {

// Put on a panel that appears by itself (a result screen, an advert, an
// offer): for its first `seconds` of real time on screen it takes no tap and
// no key, so a tap or a key press meant for what was there a moment before
// (a player rolling the die again and again) does not answer it unseen.
// Taps inside the panel in that time are swallowed, not kept for later.
// A panel that comes up under another (the results under an advert) counts
// its time from when the one above goes.
class ShowGuard : public Component {
public:
    static constexpr double DefaultSeconds = 0.8;
    double seconds = DefaultSeconds;

    void OnEnable() override;
    // While something else lies over the panel's middle, its time has not begun.
    void Update(float deltaTime) override;
    // True while the panel is still within its first seconds on screen.
    bool Holding() const;
    // The guard of the nearest object at or above o that holds its taps, or null.
    static const ShowGuard* HoldingAbove(const GameObject& o);

private:
    double shownAt = -1;
};

}  // namespace engine
