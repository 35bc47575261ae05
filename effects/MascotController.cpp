#include "effects/MascotController.h"

#include "effects/Actor.h"
#include "engine/GameObject.h"

void MascotController::Start() {
    actor = gameObject->GetComponent<Actor>();
    if (!actor) return;
    actor->Appear();
    InvokeRepeating([this] { MaybeBlink(); }, blinkEvery, blinkEvery);
}

void MascotController::MaybeBlink() {
    if (!actor || actor->State != Actor::ActorState::Idle) return;
    actor->SetState(Actor::ActorState::EyeBlink);
    // A blink does not settle by itself: the eyes open into the idle again.
    Invoke([this] { actor->StandIdle(); }, blinkSeconds);
}

void MascotController::Poke() {
    if (actor) actor->Attack();
}
