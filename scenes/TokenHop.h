#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

class Player;

// A token's little hop on every square it steps to: the picture (the child
// `body`) rises and lands while the token glides to its next square, so a
// walk reads as steps one can count. The token itself stays where the walk
// puts it; only its picture leaves the board for a moment. A token put down
// at once (at a snake's tail) does not hop.
class TokenHop : public engine::Component {
public:
    static constexpr float Height = 0.24f;    // world units (a quarter square)
    static constexpr float Seconds = 0.32f;   // of a 0.5 s step

    engine::Transform* body = nullptr;
    Player* player = nullptr;

    void Start() override;
    void Update(float deltaTime) override;

    // How far the picture is lifted now.
    float Lift() const;

private:
    engine::Vec3 lastTarget;
    float elapsed = 0;
    bool hopping = false;
};
