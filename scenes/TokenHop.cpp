/*
 * Watches the player's nextPosition for a change, times a hop from that moment and writes a
 * half-sine lift into the picture's local height and scale.
 */
#include "scenes/TokenHop.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "game/Player.h"

void TokenHop::Start() {
    if (!player) player = gameObject->GetComponent<Player>();
    if (player) lastTarget = player->nextPosition;
    // A hop is only seen.
    if (!GetEngine().Watched()) SetWantsUpdate(false);
}

void TokenHop::Update(float deltaTime) {
    if (!player || !body) return;
    const engine::Vec3 target = player->nextPosition;
    // The new target is remembered even when no hop follows, so a token already standing on it
    // does not hop later.
    if (target.x != lastTarget.x || target.y != lastTarget.y) {
        lastTarget = target;
        engine::Vec3 at = transform->Position();
        if (player->isMoving && (at.x != target.x || at.y != target.y)) {
            hopping = true;
            elapsed = 0;
        }
    }
    if (!hopping) return;
    elapsed += deltaTime;
    // Cleared before Lift() is read, so the last frame gets exactly 0 and the picture lands at
    // scale 1.
    if (elapsed >= Seconds) hopping = false;
    const float lift = Lift();
    body->localPosition.y = lift;
    // A touch larger in the air, as if nearer the eye.
    const float scale = 1 + 0.5f * lift;
    body->localScale = {scale, scale, 1};
}

float TokenHop::Lift() const {
    if (!hopping) return 0;
    const float f = std::clamp(elapsed / Seconds, 0.0f, 1.0f);
    return Height * std::sin(3.14159265358979f * f);
}
