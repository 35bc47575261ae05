/*
 * Advances a texture offset every frame on the renderer found in Start.
 */
#include "ui/BackgroundScrollEffect.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Renderer.h"

void BackgroundScrollEffect::Start() {
    rend = gameObject->GetComponent<engine::Renderer>();
    if (!rend) engine::Log::Warning("BackgroundScrollEffect: no Renderer on '", gameObject->Name(), "'");
}

void BackgroundScrollEffect::Update(float deltaTime) {
    if (!rend) return;
    t += deltaTime * factor;
    // Taking off the floor wraps negative values too: -0.25 becomes 0.75.
    if (rend->wrap) t -= std::floor(t);
    rend->mainTextureOffset = {t, 0};
}
