#pragma once
#include "effects/IAnimationNotify.h"
#include "engine/Component.h"

class BoardCharacterController;

// A small state machine over the character on the same object: each state
// plays the animation of its own index (Idle loops).
class Actor : public engine::Component, public IAnimationNotify {
public:
    enum class ActorState { Appear = 0, Idle = 1, EyeBlink = 2, Attack = 3, None = 4 };

    ActorState State = ActorState::None;

    void Start() override;

    // A request for the current state does nothing.
    void SetState(ActorState state);
    void Appear();
    // Only from Idle.
    void Attack();
    void StandIdle();
    void ChangeActor();
    // Appear, Idle and Attack settle into Idle; EyeBlink and None stay.
    void NotifyAnimationComplete() override;
    void ExitState();
    void ExecuteState();

private:
    BoardCharacterController* Controller() const;
};
