/*
 * Raises its object's alpha from 0 to 1 over `seconds`, asking for updates only while that lasts.
 */
#include "effects/FadeInOnShow.h"

#include <algorithm>

#include "engine/GameObject.h"

void FadeInOnShow::OnEnable() {
    gameObject->alpha = seconds > 0 ? 0.0f : 1.0f;
    SetWantsUpdate(true);
}

void FadeInOnShow::Update(float deltaTime) {
    gameObject->alpha = std::min(1.0f, gameObject->alpha + deltaTime / seconds);
    if (gameObject->alpha >= 1) SetWantsUpdate(false);
}
