#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "MatchHarness.h"
#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Image.h"

TEST(Dice, EveryTumblingFrameDrawsAFaceAndTheFacesComeOutUniform) {
    MatchHarness m;
    m.engine.GetRandom().Seed(99);
    m.dice->isRolling = true;  // tumbling with no end, to count the faces it shows
    std::array<int, 6> counts{};
    int changes = 0;
    std::string last = m.dice->spriteRenderer->sprite;
    const int frames = 60000;
    for (int i = 0; i < frames; ++i) {
        m.engine.Tick(1.0 / 60);
        ASSERT_GE(m.dice->diceNumber, 0);
        ASSERT_LT(m.dice->diceNumber, 6);
        ++counts[m.dice->diceNumber];
        EXPECT_EQ(m.dice->spriteRenderer->sprite, m.dice->diceFaces[m.dice->diceNumber]);
        if (m.dice->spriteRenderer->sprite != last) ++changes;
        last = m.dice->spriteRenderer->sprite;
    }
    double expected = frames / 6.0, chi2 = 0;
    for (int c : counts) chi2 += (c - expected) * (c - expected) / expected;
    // 5 degrees of freedom: 20.5 is the 0.1% tail.
    EXPECT_LT(chi2, 20.5);
    // A fresh draw each frame changes the face five times in six.
    EXPECT_NEAR(changes / static_cast<double>(frames), 5.0 / 6.0, 0.01);
}

TEST(Dice, ARollTumblesForTwoSecondsThenTheFirstStepIsTaken) {
    MatchHarness m;
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(3));
    EXPECT_TRUE(m.dice->isRolling);
    EXPECT_FALSE(m.dice->canRoll);
    EXPECT_FALSE(m.gm->timerResume);
    m.Advance(1.99);
    EXPECT_TRUE(m.dice->isRolling);
    EXPECT_EQ(m.P(0).currentPosition, 0);
    m.Advance(0.01);
    EXPECT_FALSE(m.dice->isRolling);
    EXPECT_EQ(m.dice->diceNumber, 2);
    EXPECT_EQ(m.dice->spriteRenderer->sprite, "dice/face3");
    EXPECT_EQ(m.P(0).currentPosition, 1);
    m.Advance(0.5);
    EXPECT_TRUE(m.gm->timerResume);
}

TEST(Dice, TapsAtTheWrongMomentAreIgnored) {
    MatchHarness m;
    EXPECT_FALSE(m.Roll(4)) << "not rollable before the first re-arm";
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(4));
    m.Advance(0.5);
    EXPECT_FALSE(m.Roll(6)) << "a tap during the tumble";
    m.Advance(8);
    EXPECT_EQ(m.P(0).currentPosition, 4);
    EXPECT_EQ(m.gm->currentPlayer, 1);

    ASSERT_TRUE(m.AdvanceUntilRollable());
    m.gm->PauseGame(true);
    EXPECT_FALSE(m.Roll(2)) << "paused";
    m.gm->PauseGame(false);
    m.P(1).isBot = true;
    EXPECT_FALSE(m.Roll(2)) << "a bot's turn";
    m.gm->gameOver = true;
    m.P(1).isBot = false;
    EXPECT_FALSE(m.Roll(2)) << "after the match";
}

struct OvershootCase {
    int mode;  // 0 Normal, 1 Twist
    int from;
    int face;
    int lands;
    bool turnPasses;
};

class DiceOvershoot : public ::testing::TestWithParam<OvershootCase> {};

TEST_P(DiceOvershoot, ARollPastTheFinishIsVoidInNormalAndTurnsBackInTwist) {
    const OvershootCase& c = GetParam();
    MatchOptions o;
    o.players = 3;  // so that a finish does not end the match
    o.mode = c.mode;
    MatchHarness m(o);
    m.Place(0, c.from);
    m.RollAndSettle(c.face, 8);
    EXPECT_EQ(m.P(0).currentPosition, c.lands);
    EXPECT_EQ(m.P(0).isComplete, c.lands == 101);
    EXPECT_EQ(m.gm->currentPlayer, c.turnPasses ? 1 : 0);
    // Whoever plays next can roll.
    EXPECT_TRUE(m.AdvanceUntilRollable(3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiceOvershoot,
    ::testing::Values(OvershootCase{0, 95, 6, 101, true},  // 95 + 5 is not above 100
                      OvershootCase{0, 96, 6, 96, false},  // void six: the same player again
                      OvershootCase{0, 96, 5, 101, true},
                      OvershootCase{0, 97, 5, 97, true},   // void, the turn passes
                      OvershootCase{0, 100, 1, 101, true},
                      OvershootCase{0, 100, 2, 100, true},
                      OvershootCase{0, 97, 3, 100, true},  // no shortcut in Normal
                      OvershootCase{1, 98, 6, 96, false},  // accepted, turned back at 100; a six rolls again
                      OvershootCase{1, 100, 1, 99, true}));

TEST(Dice, TheOverrideMovesTheSetNumberButTheShownFaceStillDecidesAVoid) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    m.dice->overrideDiceNumber = true;
    m.dice->numberToOverrideDice = 1;
    m.RollAndSettle(5);
    EXPECT_EQ(m.P(0).currentPosition, 1);
    m.Place(1, 97);
    m.RollAndSettle(5);  // 97 + 4 > 100: void although the move would be one square
    EXPECT_EQ(m.P(1).currentPosition, 97);
    EXPECT_EQ(m.gm->currentPlayer, 2);
}

TEST(Dice, ASixPlaysTheDiesAnimationAndOpensThePopupAfterTheFirstStep) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(6));
    m.Advance(2);
    EXPECT_EQ(m.P(0).currentPosition, 1);
    EXPECT_EQ(m.dice->animator->LastPlayed(), "dice_six");
    engine::GameObject* popup = m.engine.Find("NotifyEffect");
    ASSERT_NE(popup, nullptr);
    auto* text = popup->GetComponentInChildren<engine::Text>(true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "It's a six! You get an extra chance!");
}

// A roll is drawn once from the match's seeded source as it starts: however
// many frames the tumble takes, the same seed gives the same face, and the
// last frame shows it while the earlier ones show other faces too.
TEST(Dice, TheResultDependsOnTheSeedNotOnHowManyFramesTheTumbleTook) {
    for (std::uint64_t seed : {3u, 17u, 4242u}) {
        std::vector<int> results;
        for (double step : {1.0 / 60, 0.25, 1.0}) {
            MatchHarness m;
            ASSERT_TRUE(m.AdvanceUntilRollable());
            m.engine.GetRandom().Seed(seed);
            m.dice->OnTap();
            ASSERT_TRUE(m.dice->isRolling);
            std::set<std::string> shown;
            while (m.dice->isRolling) {
                m.engine.Tick(step);
                shown.insert(m.dice->spriteRenderer->sprite);
            }
            results.push_back(m.dice->diceNumber);
            EXPECT_EQ(m.dice->spriteRenderer->sprite, m.dice->diceFaces[m.dice->diceNumber]) << "the last frame shows the result";
            if (step < 0.1) EXPECT_GT(shown.size(), 2u) << "the die tumbles through several faces";
        }
        EXPECT_EQ(results[0], results[1]) << "seed " << seed;
        EXPECT_EQ(results[0], results[2]) << "seed " << seed;
    }
}

// Different seeds give different rolls: the result comes from the match's source.
TEST(Dice, TheResultFollowsTheMatchSeed) {
    std::array<int, 6> counts{};
    for (std::uint64_t seed = 1; seed <= 600; ++seed) {
        MatchHarness m;
        ASSERT_TRUE(m.AdvanceUntilRollable());
        m.engine.GetRandom().Seed(seed);
        m.dice->OnTap();
        m.Advance(2.0);
        ASSERT_FALSE(m.dice->isRolling);
        ++counts[m.dice->diceNumber];
    }
    for (int c : counts) EXPECT_GT(c, 60) << "every face comes up about one time in six";
}
