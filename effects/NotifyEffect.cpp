/*
 * Drives a message pop-up: the text and caption are set first, then "popin" plays, and a timed
 * sequence ends in ClosePopup, which plays "popout". Start uses the same DelayOut with a longer
 * wait, so a close also follows the scene's start whether or not a message was opened. Text,
 * caption and animation are each skipped when null.
 */
#include "effects/NotifyEffect.h"

#include "engine/GameObject.h"

void NotifyEffect::Start() {
    selfAnim = gameObject->GetComponent<engine::Animation>();
    // Whatever shows when the scene has run for a while goes away then.
    StartSequence(DelayOut(StartupCloseSeconds));
}

engine::Animation* NotifyEffect::Anim() {
    // A pop-up opened in the frame its scene was built has not started yet.
    if (!selfAnim) selfAnim = gameObject->GetComponent<engine::Animation>();
    return selfAnim;
}

void NotifyEffect::OpenPopup(EffectList e) { OpenPopup(e, std::string()); }

void NotifyEffect::OpenPopup(EffectList e, const std::string& whose) {
    if (about) {
        about->text = whose;
        // An empty name hides the caption object, so a name from an earlier message does not
        // linger.
        about->gameObject->SetActive(!whose.empty());
    }
    if (t) t->text = FetchCorrespondingText(e);
    if (engine::Animation* anim = Anim()) anim->Play("popin");
    StartSequence(DelayOut(ShowSeconds));
}

void NotifyEffect::ClosePopup() {
    if (engine::Animation* anim = Anim()) anim->Play("popout");
}

engine::Sequence NotifyEffect::DelayOut(float dur) {
    co_await engine::WaitForSeconds(dur);
    ClosePopup();
}

std::string NotifyEffect::FetchCorrespondingText(EffectList e) {
    switch (e) {
        case EffectList::Six: return "It's a six! You get an extra chance!";
        case EffectList::Snakes: return "Oops! The Square Snake has gulped you";
        case EffectList::Ladders: return "Yay! You have climbed the Prime Ladder";
        case EffectList::NinetySeven: return "Get 2, 3 or 5 to win!";
    }
    return "";
}
