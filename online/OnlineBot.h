#pragma once
#include "engine/Component.h"

// Plays this device's slot of an online match as the single-player bots
// play theirs: once the die is this device's, it rolls a second later. Used
// by `snakes bot` and by tests; a person's device has none.
class OnlineBot : public engine::Component {
public:
    static constexpr double DelaySeconds = 1;

    void Update(float deltaTime) override;

private:
    double readySince = -1;
};
