/*
 * Turns state requests into animations on the character controller of the same object. Start
 * registers the actor as the controller's TargetScript, which is how finished animations come back
 * to NotifyAnimationComplete and return the actor to Idle.
 */
#include "effects/Actor.h"

#include "effects/BoardCharacterController.h"
#include "engine/GameObject.h"
#include "engine/Log.h"

BoardCharacterController* Actor::Controller() const {
    return gameObject->GetComponent<BoardCharacterController>();
}

void Actor::Start() {
    if (BoardCharacterController* c = Controller())
        c->TargetScript = this;
    else
        engine::Log::Warning("Actor: '", gameObject->Name(), "' has no character to drive");
}

void Actor::SetState(ActorState state) {
    // Idle loops, and a completion reported while in Idle asks for Idle again; this check keeps
    // that from restarting the animation.
    if (state == State) return;
    State = state;
    if (BoardCharacterController* c = Controller())
        c->SetAnimation(static_cast<int>(state), state == ActorState::Idle);
}

void Actor::Appear() { SetState(ActorState::Appear); }

void Actor::Attack() {
    if (State == ActorState::Idle) SetState(ActorState::Attack);
}

void Actor::StandIdle() { SetState(ActorState::Idle); }

void Actor::ChangeActor() { SetState(ActorState::Idle); }

void Actor::NotifyAnimationComplete() {
    if (State == ActorState::Appear || State == ActorState::Idle || State == ActorState::Attack)
        SetState(ActorState::Idle);
}

void Actor::ExitState() {}

void Actor::ExecuteState() {}
