#include "game/MatchFeedback.h"

#include <string>

#include "effects/BoardCharacterController.h"
#include "effects/NotifyEffect.h"
#include "effects/SoundManager.h"
#include "engine/Engine.h"

namespace {

template <class T>
T* Named(engine::Engine& engine, const char* name) {
    engine::GameObject* o = engine.Find(name);
    return o ? o->GetComponent<T>() : nullptr;
}

}  // namespace

void MatchFeedback::OpenPopup(engine::Engine& engine, Popup popup) {
    if (auto* n = Named<NotifyEffect>(engine, "NotifyEffect"))
        n->OpenPopup(static_cast<NotifyEffect::EffectList>(static_cast<int>(popup)));
}

void MatchFeedback::PlayDiceSound(engine::Engine& engine) {
    if (auto* s = Named<SoundManager>(engine, "SoundManager")) s->PlayDiceSound();
}

void MatchFeedback::PlaySnakeSound(engine::Engine& engine, int snakeIndex) {
    if (auto* s = Named<SoundManager>(engine, "SoundManager")) s->PlaySnakeSound(snakeIndex);
}

void MatchFeedback::PlayLadderSound(engine::Engine& engine, int ladderIndex) {
    if (auto* s = Named<SoundManager>(engine, "SoundManager")) s->PlayLadderSound(ladderIndex);
}

void MatchFeedback::PlayClapSound(engine::Engine& engine) {
    if (auto* s = Named<SoundManager>(engine, "SoundManager")) s->PlayClapSound();
}

void MatchFeedback::SnakeCharacterBite(engine::Engine& engine, int origin) {
    engine::GameObject* o = SnakeCharacter(engine, origin);
    if (auto* c = o ? o->GetComponentInChildren<BoardCharacterController>(true) : nullptr) c->SnakeBite();
}

void MatchFeedback::LadderCharacterRise(engine::Engine& engine, int origin) {
    engine::GameObject* o = engine.FindIncludingInactive("l" + std::to_string(origin));
    if (auto* c = o ? o->GetComponentInChildren<BoardCharacterController>(true) : nullptr) c->LadderRise();
}

engine::GameObject* MatchFeedback::SnakeCharacter(engine::Engine& engine, int origin) {
    return engine.FindIncludingInactive("s" + std::to_string(origin));
}

engine::GameObject* MatchFeedback::SnakeFigure(engine::Engine& engine, int origin) {
    return SnakeCharacter(engine, origin);
}
