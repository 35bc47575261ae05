#pragma once
#include "engine/Component.h"

// Shows its object's name on the world text of the same object, so a board
// of numbered squares labels itself from the names the squares are found by.
class NameToTextMesh : public engine::Component {
public:
    void Start() override;
};
