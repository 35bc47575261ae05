/*
 * Builds snake and ladder characters through the effects builders in a real engine and checks
 * where they lie, what they are called and how they change over time. Each test makes its own
 * Engine, advances it in small fixed steps with RunFor and reads the objects back. Positions are
 * compared with BoardLayout, so the expected values follow the board's geometry and are not
 * written out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effects/BoardCharacterController.h"
#include "effects/EffectsContent.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/SkeletonAnimation.h"
#include "engine/SpriteRenderer.h"
#include "game/BoardLayout.h"
#include "game/PrefKeys.h"

using namespace engine;

TEST(EffectsContent, ASnakeCharacterIsNamedAfterItsHeadAndLiesOnItsSquares) {
    Engine engine;
    GameObject* board = engine.CreateObject("Snakes");
    GameObject* snake = effects::BuildSnakeCharacter(engine, SnakesData{47, 26}, board);
    EXPECT_EQ(snake->Name(), "s47");
    EXPECT_EQ(engine.Find("s47"), snake);
    Vec3 head = BoardLayout::SquareCentre(47);
    Vec3 tail = BoardLayout::SquareCentre(26);
    EXPECT_FLOAT_EQ(snake->transform.Position().x, head.x);
    EXPECT_FLOAT_EQ(snake->transform.Position().y, head.y);
    EXPECT_LT(snake->transform.Position().z, 0);
    EXPECT_GT(snake->transform.Position().z, -3);  // under the tokens
    auto* ska = snake->GetComponent<SkeletonAnimation>();
    ASSERT_TRUE(ska);
    // World bones are measured from the character's own position, which is the head square. The
    // tail bone body0 is therefore expected at tail minus head, not at the tail's board position.
    const auto& body0 = ska->WorldBones()[ska->Data()->FindBone("body0")];
    EXPECT_NEAR(body0.tx, tail.x - head.x, 1e-3);
    EXPECT_NEAR(body0.ty, tail.y - head.y, 1e-3);
    auto* c = snake->GetComponent<BoardCharacterController>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->animationList, (std::vector<std::string>{"bite", "rest"}));
    EXPECT_FALSE(c->Initialized);
}

TEST(EffectsContent, TheGlowUnderASnakeIsLitOnlyWhileItBites) {
    // Whatever "SnakesShow" says, a fresh snake is drawn whole: the match
    // decides when to hide it, by switching the whole character off.
    for (int snakesShow : {1, 0}) {
        Engine engine;
        ASSERT_TRUE(engine.Prefs().SetInt(PrefKeys::SnakesShow, snakesShow));
        GameObject* snake = effects::BuildSnakeCharacter(engine, SnakesData{16, 6}, nullptr);
        EXPECT_TRUE(snake->ActiveSelf()) << snakesShow;
        EXPECT_EQ(snake->FindChild("Figure"), nullptr) << "no separate figure to switch on its own";
        GameObject* glow = snake->FindChild("Glow");
        ASSERT_TRUE(glow);
        EXPECT_EQ(glow->GetComponent<SpriteRenderer>()->sprite, "snake/figure");
        EXPECT_FALSE(glow->ActiveSelf());
        engine.RunFor(0.1, 0.02);
        snake->GetComponent<BoardCharacterController>()->SnakeBite();
        EXPECT_TRUE(glow->ActiveSelf());
        // The two runs bracket the moment the glow goes out: still lit 1.1 s after the bite, dark
        // by 1.3 s. A change to the bite's length must stay within that window or move it.
        engine.RunFor(1.1, 0.02);
        EXPECT_TRUE(glow->ActiveSelf());
        engine.RunFor(0.2, 0.02);
        EXPECT_FALSE(glow->ActiveSelf());
    }
}

TEST(EffectsContent, ALadderCharacterIsNamedAfterItsFootAndReachesItsTop) {
    Engine engine;
    GameObject* ladder = effects::BuildLadderCharacter(engine, LaddersData{3, 22}, nullptr);
    EXPECT_EQ(ladder->Name(), "l3");
    auto* ska = ladder->GetComponent<SkeletonAnimation>();
    Vec3 foot = BoardLayout::SquareCentre(3);
    Vec3 top = BoardLayout::SquareCentre(22);
    const auto& base = ska->WorldBones()[ska->Data()->FindBone("railLeft")];
    // The rail's direction points from the foot square to the top square.
    float length = std::hypot(top.x - foot.x, top.y - foot.y);
    // The bone's a and b hold its x axis in world space. Dividing by the length gives a unit
    // vector, so this also fails if the rail bone is scaled.
    EXPECT_NEAR(base.a, (top.x - foot.x) / length, 1e-3);
    EXPECT_NEAR(base.b, (top.y - foot.y) / length, 1e-3);
    EXPECT_EQ(ladder->GetComponent<BoardCharacterController>()->animationList,
              (std::vector<std::string>{"rise", "rest"}));
}

TEST(EffectsContent, ASnakeSwitchedOnFadesInAndIsSwitchedOffAtOnce) {
    Engine engine;
    GameObject* snake = effects::BuildSnakeCharacter(engine, SnakesData{16, 6}, nullptr);
    engine.RunFor(0.5, 0.02);
    EXPECT_FLOAT_EQ(snake->alpha, 1);
    snake->SetActive(false);
    snake->SetActive(true);
    EXPECT_FLOAT_EQ(snake->alpha, 0) << "it comes into view, it does not pop up";
    // Half-way values pin the fade's speed: after 0.1 s alpha lies between 0.3 and 0.7, and after
    // 0.22 s it is full. The snake faded in from zero because it was switched off and on again.
    engine.RunFor(0.1, 0.02);
    EXPECT_GT(snake->alpha, 0.3f);
    EXPECT_LT(snake->alpha, 0.7f);
    engine.RunFor(0.12, 0.02);
    EXPECT_FLOAT_EQ(snake->alpha, 1);
    snake->SetActive(false);
    EXPECT_FALSE(snake->ActiveInHierarchy());
}
