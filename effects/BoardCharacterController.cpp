/*
 * Plays a character's listed animations by index and passes each completion on to TargetScript.
 * The ladder and bite sequences play animation 0 for a while and then return to 1. Setup happens
 * on the first SetAnimation call if Init has not run before.
 */
#include "effects/BoardCharacterController.h"

#include "effects/IAnimationNotify.h"
#include "effects/ListedAnimation.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

void BoardCharacterController::Init() {
    ska = gameObject->GetComponent<engine::SkeletonAnimation>();
    skaRef = engine::Ref<engine::SkeletonAnimation>(ska);
    // The listenerId check keeps a repeated Init from registering a second listener, which would
    // report each completion twice.
    if (ska && ska->GetState() && listenerId == 0)
        listenerId = ska->GetState()->AddCompleteListener(
            [this](const std::string& animation) { OnAnimationComplete(animation); });
    // Must be set before the call below, since SetAnimation calls Init while it is false and the
    // two would recurse without end.
    Initialized = true;
    SetAnimation(1, false);
}

void BoardCharacterController::OnAnimationComplete(const std::string&) {
    if (TargetScript) TargetScript->NotifyAnimationComplete();
}

void BoardCharacterController::SetAnimation(int animId, bool isLooping) {
    if (!Initialized) Init();
    PlayListedAnimation("BoardCharacterController", *gameObject, ska, animationList, TimescaleList, animId, isLooping);
}

void BoardCharacterController::LadderRise() { StartSequence(LadderOpen()); }

engine::Sequence BoardCharacterController::LadderOpen() {
    SetAnimation(0, false);
    co_await engine::WaitForSeconds(1);
    SetAnimation(1, false);
}

void BoardCharacterController::SnakeBite() {
    // A second bite while the first still shows starts its own full bite.
    if (biteSequence != 0) StopSequence(biteSequence);
    biteSequence = StartSequence(BiteThenRest());
}

engine::Sequence BoardCharacterController::BiteThenRest() {
    SetAnimation(0, false);
    // A bite stopped midway leaves the highlight on; the bite that replaces it turns it off at its
    // own end.
    if (highlight) highlight->SetActive(true);
    co_await engine::WaitForSeconds(biteSeconds);
    SetAnimation(1, false);
    if (highlight) highlight->SetActive(false);
    // Clears the handle so the next SnakeBite does not try to stop a sequence that has already
    // finished.
    biteSequence = 0;
}

void BoardCharacterController::OnDestroy() {
    // The skeleton may already be gone when the whole object goes.
    engine::SkeletonAnimation* s = skaRef.Get();
    if (listenerId != 0 && s && s->GetState()) s->GetState()->RemoveCompleteListener(listenerId);
    listenerId = 0;
}
