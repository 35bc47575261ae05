/*
 * Checks how an actor's state drives the mascot's animations and how a finished animation drives
 * the state back. Setting a state makes the character controller play the animation at that
 * state's index; when an animation completes, the actor is notified and may settle into Idle. The
 * fixture builds the real mascot but switches off MascotController, so that states change only
 * when a test or a completed animation changes them. The last test leaves that controller running
 * and follows the whole course from appearing to being tapped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/Actor.h"
#include "effects/BoardCharacterController.h"
#include "effects/EffectsContent.h"
#include "effects/MascotController.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"

using namespace engine;
using State = Actor::ActorState;

namespace {

constexpr double Frame = 0.02;

// The mascot, minus its controller's own timing, so each rule is seen alone.
struct ActorFixture : ::testing::Test {
    Engine engine;
    GameObject* mascot = nullptr;
    Actor* actor = nullptr;
    BoardCharacterController* character = nullptr;

    ActorFixture() {
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        mascot = effects::BuildMascot(engine, canvas);
        // Disabled before the first tick, so the controller never gets a frame in which to start
        // the appearance or a blink.
        mascot->GetComponent<MascotController>()->SetEnabled(false);
        actor = mascot->GetComponent<Actor>();
        character = mascot->GetComponent<BoardCharacterController>();
        engine.Tick(Frame);
    }
    // Returns a copy of the names so far, oldest first. The first entry is the rest pose that the
    // first request brings with it.
    std::vector<std::string> Played() const {
        std::vector<std::string> out;
        for (auto& p : character->ska->GetState()->History()) out.push_back(p.animation);
        return out;
    }
};

}  // namespace

TEST_F(ActorFixture, AnActorStartsInNoneAndRegistersWithItsCharacter) {
    EXPECT_EQ(actor->State, State::None);
    EXPECT_EQ(character->TargetScript, actor);
    EXPECT_EQ(character->animationList.size(), 5u);
}

TEST_F(ActorFixture, EachStatePlaysTheAnimationOfItsIndexAndOnlyIdleLoops) {
    struct Case {
        State state;
        const char* animation;
        bool loop;
    } cases[] = {
        {State::Appear, "appear", false}, {State::Idle, "idle", true}, {State::EyeBlink, "blink", false},
        {State::Attack, "attack", false}, {State::None, "none", false},
    };
    for (auto& c : cases) {
        actor->SetState(c.state);
        const auto* current = character->ska->GetState()->GetCurrent(0);
        ASSERT_TRUE(current);
        EXPECT_EQ(current->animation, c.animation);
        EXPECT_EQ(current->loop, c.loop) << c.animation;
    }
}

TEST_F(ActorFixture, AttackWhileAppearingDoesNothing) {
    actor->Appear();
    // Comparing the history length catches an attack animation that was requested even though the
    // state stayed at Appear.
    size_t before = Played().size();
    actor->Attack();
    EXPECT_EQ(actor->State, State::Appear);
    EXPECT_EQ(Played().size(), before);
}

TEST_F(ActorFixture, AttackFromIdleStrikes) {
    actor->StandIdle();
    actor->Attack();
    EXPECT_EQ(actor->State, State::Attack);
    EXPECT_EQ(Played().back(), "attack");
}

TEST_F(ActorFixture, IdleTwicePlaysTheIdleAnimationOnce) {
    actor->SetState(State::Idle);
    actor->SetState(State::Idle);
    // Asks for the current state to be applied once more; since Idle is already playing, nothing
    // is added to the history.
    actor->ChangeActor();
    std::vector<std::string> expected = {"idle", "idle"};  // the first request's rest pose is index 1: idle
    EXPECT_EQ(Played(), expected);
}

TEST_F(ActorFixture, ACompletedAnimationSettlesAppearIdleAndAttackIntoIdleOnly) {
    struct Case {
        State from;
        State after;
    } cases[] = {
        {State::Appear, State::Idle}, {State::Idle, State::Idle}, {State::Attack, State::Idle},
        {State::EyeBlink, State::EyeBlink}, {State::None, State::None},
    };
    for (auto& c : cases) {
        // Writes the field directly, past SetState, so that no animation is requested and only the
        // completion rule is tested.
        actor->State = c.from;
        actor->NotifyAnimationComplete();
        EXPECT_EQ(actor->State, c.after) << static_cast<int>(c.from);
    }
}

TEST_F(ActorFixture, TheAppearAnimationEndsInTheIdleLoop) {
    actor->Appear();
    engine.RunFor(1.0, Frame);
    EXPECT_EQ(actor->State, State::Idle);
    // Runs on for five seconds so that the idle loop's own repeats are covered: they must leave
    // the state at Idle.
    engine.RunFor(5.0, Frame);
    EXPECT_EQ(actor->State, State::Idle);
    EXPECT_EQ(character->ska->GetState()->GetCurrent(0)->animation, "idle");
}

TEST_F(ActorFixture, ABlinkStaysUntilToldOtherwise) {
    // A completed blink does not settle into Idle the way Appear and Attack do, so whoever starts
    // a blink also has to end it.
    actor->SetState(State::EyeBlink);
    engine.RunFor(1.0, Frame);
    EXPECT_EQ(actor->State, State::EyeBlink);
}

TEST(Mascot, ItAppearsBlinksNowAndThenAndStrikesWhenTapped) {
    Engine engine;
    GameObject* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* mascot = effects::BuildMascot(engine, canvas);
    auto* actor = mascot->GetComponent<Actor>();
    engine.Tick(Frame);
    EXPECT_EQ(actor->State, State::Appear);
    engine.RunFor(1.0, Frame);
    EXPECT_EQ(actor->State, State::Idle);
    engine.RunFor(3.0, Frame);  // past the first blink
    bool blinked = false;
    // A blink is short and the state may be back at Idle by now, so the history is searched
    // instead of the current state.
    for (auto& p : mascot->GetComponent<BoardCharacterController>()->ska->GetState()->History())
        blinked |= p.animation == "blink";
    EXPECT_TRUE(blinked);
    EXPECT_EQ(actor->State, State::Idle);
    // The tap takes effect within the call: the state is already Attack with no frame in between.
    // Within a second it is back at Idle.
    EXPECT_TRUE(mascot->GetComponent<Button>()->Click());
    EXPECT_EQ(actor->State, State::Attack);
    engine.RunFor(1.0, Frame);
    EXPECT_EQ(actor->State, State::Idle);
}
