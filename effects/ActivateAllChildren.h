#pragma once
#include <vector>

#include "engine/Component.h"
#include "engine/Transform.h"

// A staged reveal: when the object starts, every active descendant is hidden
// and then shown again one after another, parents before their children.
class ActivateAllChildren : public engine::Component {
public:
    // The object's own transform first, then its active descendants.
    std::vector<engine::Transform*> allChilds;
    int activated = 0;
    int introWaitTime = 2;
    float durationWait = 0.5f;

    void Start() override;
    engine::Sequence ActiveOneByOne();
};
