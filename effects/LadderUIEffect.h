#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/SkeletonAnimation.h"

class IAnimationNotify;

// A decorative ladder that alternates between its animations 0 and 1 every
// second for as long as it lives. Each second is a fresh sequence started by
// the one before as it ends, so nothing nests and nothing piles up.
class LadderUIEffect : public engine::Component {
public:
    bool Initialized = false;
    int ladder = 0;
    engine::SkeletonAnimation* ska = nullptr;
    std::vector<std::string> animationList;
    class IAnimationNotify* TargetScript = nullptr;
    std::vector<float> TimescaleList;

    void Awake() override;
    void Init();
    void SetAnimation(int animId, bool isLooping);
    // Runs one more alternation beside the running one; both flip `ladder`.
    void AnimateLadder();
    engine::Sequence Ladder();

    void OnDestroy() override;

private:
    int listenerId = 0;
    engine::Ref<engine::SkeletonAnimation> skaRef;
};
