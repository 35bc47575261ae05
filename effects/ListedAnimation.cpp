/*
 * Turns an index into a named animation and starts it, checking first the index and then the
 * skeleton, so a bad request leaves the current animation running.
 */
#include "effects/ListedAnimation.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SkeletonAnimation.h"

void PlayListedAnimation(const char* who, const engine::GameObject& character, engine::SkeletonAnimation* ska,
                         const std::vector<std::string>& animations, const std::vector<float>& timeScales, int index,
                         bool loop) {
    if (index < 0 || index >= static_cast<int>(animations.size())) {
        engine::Log::Warning(who, ": '", character.Name(), "' has no animation ", index, " (", animations.size(),
                             " listed)");
        return;
    }
    engine::AnimationState* state = ska ? ska->GetState() : nullptr;
    if (!state) {
        engine::Log::Warning(who, ": '", character.Name(), "' has no skeleton");
        return;
    }
    // With two animations but one speed listed, no speed is applied and the state keeps the
    // timeScale it had.
    if (timeScales.size() == animations.size()) state->timeScale = timeScales[static_cast<std::size_t>(index)];
    state->SetAnimation(0, animations[static_cast<std::size_t>(index)], loop);
}
