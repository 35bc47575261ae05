#pragma once
#include "engine/Component.h"

class Actor;

// Gives the mascot's Actor a life: it appears when the scene starts, blinks
// now and then while it idles, and strikes when tapped.
class MascotController : public engine::Component {
public:
    float blinkEvery = 3.5f;
    float blinkSeconds = 0.3f;

    void Start() override;
    // A tap on the mascot.
    void Poke();

private:
    void MaybeBlink();
    Actor* actor = nullptr;
};
