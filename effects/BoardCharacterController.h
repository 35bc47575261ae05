#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/SkeletonAnimation.h"
#include "game/MatchFeedback.h"

class IAnimationNotify;

// Drives one skeletal character by animation index. For the board's snakes
// and ladders index 0 is the action (bite, rise) and index 1 the rest pose.
// The character stays uninitialised until its first request, which first
// plays the rest pose and then what was asked.
class BoardCharacterController : public MatchCharacter {
public:
    bool Initialized = false;
    engine::SkeletonAnimation* ska = nullptr;
    std::vector<std::string> animationList;
    // Told of every completed animation (an Actor registers itself here).
    class IAnimationNotify* TargetScript = nullptr;
    std::vector<float> TimescaleList;
    // How long a snake's bite shows before it goes back to rest: as long as the
    // bitten token stays out of sight.
    float biteSeconds = 1.2f;
    // Shown while a bite plays and hidden again at rest; null for none.
    engine::GameObject* highlight = nullptr;

    void Init();
    // An index outside animationList is ignored with a log line.
    void SetAnimation(int animId, bool isLooping);
    // Rise now, back to rest one second later (each call its own second).
    void LadderRise() override;
    engine::Sequence LadderOpen();
    // Bite now, back to rest when the bite is over; a new bite restarts the wait.
    void SnakeBite() override;

    void OnDestroy() override;

private:
    engine::Sequence BiteThenRest();
    void OnAnimationComplete(const std::string& animation);
    int listenerId = 0;
    engine::Ref<engine::SkeletonAnimation> skaRef;
    engine::SequenceId biteSequence = 0;
};
