#include "effects/LadderUIEffect.h"

#include "effects/ListedAnimation.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

void LadderUIEffect::Awake() {
    Initialized = false;
    Init();
}

void LadderUIEffect::Init() {
    ska = gameObject->GetComponent<engine::SkeletonAnimation>();
    skaRef = engine::Ref<engine::SkeletonAnimation>(ska);
    // The completion handler has nothing to do; the alternation keeps its own time.
    if (ska && ska->GetState() && listenerId == 0)
        listenerId = ska->GetState()->AddCompleteListener([](const std::string&) {});
    Initialized = true;
    ladder = 0;
    SetAnimation(0, false);
    StartSequence(Ladder());
}

void LadderUIEffect::SetAnimation(int animId, bool isLooping) {
    if (!Initialized) Init();
    PlayListedAnimation("LadderUIEffect", *gameObject, ska, animationList, TimescaleList, animId, isLooping);
}

void LadderUIEffect::AnimateLadder() { StartSequence(Ladder()); }

engine::Sequence LadderUIEffect::Ladder() {
    SetAnimation(ladder, false);
    co_await engine::WaitForSeconds(1);
    ladder = 1 - ladder;
    engine::Log::Print("Ladder: ", ladder);
    // The next second is a new sequence; this one ends right after starting it.
    StartSequence(Ladder());
}

void LadderUIEffect::OnDestroy() {
    // The skeleton may already be gone when the whole object goes.
    engine::SkeletonAnimation* s = skaRef.Get();
    if (listenerId != 0 && s && s->GetState()) s->GetState()->RemoveCompleteListener(listenerId);
    listenerId = 0;
}
