/*
 * Checks what happens when a walk ends on a snake's head or a ladder's foot. A bite passes the
 * turn at once and moves the token 1.6 s later, while a climb takes 0.5 s and keeps the turn.
 * Tests place a token a few squares short, force the face that lands it, and follow its position,
 * the notice strip, the figures and their animations. The landing cases put their own snake and
 * ladder tables into the running match, and the others use the default board.
 */
#include <gtest/gtest.h>

#include "MatchHarness.h"
#include "effects/NotifyEffect.h"
#include "engine/Image.h"
#include "engine/SkeletonAnimation.h"
#include "engine/SpriteRenderer.h"

namespace {

std::string Notice(MatchHarness& m) { return m.ui->notifierText->text; }
// Find passes over inactive objects, so a hidden strip counts as not shown.
bool StripShown(MatchHarness& m) { return m.engine.Find("Notifier") != nullptr; }

}  // namespace

TEST(SnakesLadders, ASnakeBitesForOnePointSixSecondsAndThePlayerReappearsAtTheTail) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    m.Advance(7);  // past the introduction: the figures are hidden
    // Index 1 is the figure of the snake from 16 to 6, the one that bites below.
    engine::GameObject* figure = m.gm->allSnakes[1];
    ASSERT_FALSE(figure->ActiveSelf());
    m.Place(0, 14);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(2));
    m.Advance(2.5);  // 15, then 16: the head of the snake 16 -> 6
    Player& p = m.P(0);
    EXPECT_EQ(p.currentPosition, 16);
    // 0 marks a snake here, and 1 marks a ladder in the climbing test.
    EXPECT_EQ(p.snakeOrLadderOrNone, 0);
    EXPECT_EQ(m.gm->currentPlayer, 1) << "a bite passes the turn at once";
    EXPECT_TRUE(StripShown(m));
    EXPECT_EQ(Notice(m), "16 = 6");
    EXPECT_EQ(m.ui->squareText->text, m.ui->squares);
    EXPECT_TRUE(figure->ActiveSelf()) << "the hidden figure shows while it bites";
    m.Advance(0.4);
    // The token vanishes by turning transparent during the bite, and it gets its colour back only
    // when it reaches the tail.
    EXPECT_EQ(p.selfSprite->color, engine::Color(0, 0, 0, 0));
    m.Advance(1.19);
    EXPECT_EQ(p.currentPosition, 16);
    // 0.4 + 1.19 + 0.01 makes the 1.6 s of the bite. One step earlier the token must still stand
    // on 16.
    m.Advance(0.01);
    EXPECT_EQ(p.currentPosition, 6);
    EXPECT_EQ(p.selfSprite->color, engine::Color::White());
    engine::Vec3 tail = m.engine.Find("6")->transform.Position() + p.positionOffset;
    EXPECT_FLOAT_EQ(p.transform->Position().x, tail.x) << "no glide down the snake";
    EXPECT_FLOAT_EQ(p.transform->Position().y, tail.y);
    EXPECT_EQ(m.Label(0, "Position"), "6");
    EXPECT_FALSE(figure->ActiveSelf());
    m.Advance(0.4);  // 2 s after the switch the strip is cleared
    EXPECT_FALSE(StripShown(m));
    EXPECT_EQ(Notice(m), "");
}

TEST(SnakesLadders, ASixThatEndsOnASnakesHeadPassesTheTurn) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    m.Place(0, 10);
    // The walk of six ends at 4.5 s and the bite at 6.1 s, so the default settle time of 6 s would
    // be too short. The bite outweighs the extra roll a six gives.
    m.RollAndSettle(6, 8);
    EXPECT_EQ(m.P(0).currentPosition, 6);
    EXPECT_EQ(m.gm->currentPlayer, 1);
}

TEST(SnakesLadders, ALadderLiftsAfterHalfASecondAndTheSamePlayerRollsAgain) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(3));
    m.Advance(3);  // 1, 2, 3: the foot of the ladder 3 -> 22
    Player& p = m.P(0);
    EXPECT_EQ(p.snakeOrLadderOrNone, 1);
    EXPECT_EQ(Notice(m), "3 ---> 22");
    EXPECT_EQ(m.ui->squareText->text, "");
    // Set low on purpose, so that the return to 31 with the climb can be seen.
    m.gm->timerToNextTurn = 5;
    m.Advance(0.49);
    EXPECT_EQ(p.currentPosition, 3);
    m.Advance(0.01);
    EXPECT_EQ(p.currentPosition, 22);
    EXPECT_EQ(m.gm->timerToNextTurn, 31);
    EXPECT_EQ(m.Label(0, "Position"), "22");
    EXPECT_EQ(m.gm->currentPlayer, 0);
    // The ladder's notice stays until the next switch clears it.
    m.Advance(5);
    EXPECT_EQ(Notice(m), "3 ---> 22");
    // The 1 leads from 22 to the plain 23, so this roll passes the turn and with it clears the
    // notice.
    m.RollAndSettle(1);
    EXPECT_EQ(m.gm->currentPlayer, 1);
    EXPECT_EQ(Notice(m), "");
}

// One landing on 40 under its own tables: whether the snakes are overridden first, where the token
// ends up, and whether the turn passes.
struct TableCase {
    const char* what;
    std::vector<SnakesData> snakes;
    std::vector<LaddersData> ladders;
    bool override;
    int lands;
    bool turnPasses;
};

class LandingRules : public ::testing::TestWithParam<TableCase> {};

TEST_P(LandingRules, TheLandingSquareIsClassifiedInTableOrderOnlyAtTheEndOfAWalk) {
    const TableCase& c = GetParam();
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    // The tables are replaced after the scene is built, so they change only the landing rules; the
    // figures still belong to the default board.
    m.gm->snakes = c.snakes;
    m.gm->ladders = c.ladders;
    if (c.override) m.gm->OverrideSnakes();
    m.Place(0, 36);
    // The walk crosses 37, 38 and 39 and ends at 3.5 s. Even a bite is over by 5.1 s, within the
    // default settle time.
    m.RollAndSettle(4);  // to 40
    EXPECT_EQ(m.P(0).currentPosition, c.lands) << c.what;
    EXPECT_EQ(m.gm->currentPlayer, c.turnPasses ? 1 : 0) << c.what;
}

// Snakes are looked up before ladders, the first match wins, and the square reached is not looked
// up again. So 40 to 60 stops at 60 even with a snake's head there. A snake on 38 has no effect,
// since the walk only passes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LandingRules,
    ::testing::Values(TableCase{"a snake beats a ladder on one square", {{40, 10}}, {{40, 60}}, false, 10, true},
                      TableCase{"after the override the ladder is climbed", {{40, 10}}, {{40, 60}}, true, 60, false},
                      TableCase{"an overridden snake's head is a plain square", {{40, 10}}, {}, true, 40, true},
                      TableCase{"two snakes on one square: the first bites", {{40, 10}, {40, 20}}, {}, false, 10, true},
                      TableCase{"no chaining: a ladder's top on a snake's head", {{60, 5}}, {{40, 60}}, false, 60, false},
                      TableCase{"no chaining: a snake's tail at a ladder's foot", {{40, 11}}, {{11, 90}}, false, 11, true},
                      TableCase{"a walk over a snake's head is not bitten", {{38, 5}}, {}, false, 40, true}));

// With the preference at 0 the end of a bite must not hide the figure, unlike in the first test,
// where it was hidden before and is hidden again.
TEST(SnakesLadders, WithSnakesShowOffTheFigureStaysVisibleThroughABite) {
    MatchOptions o;
    o.players = 3;
    o.snakesShow = 0;
    MatchHarness m(o);
    m.Advance(7);
    engine::GameObject* figure = m.gm->allSnakes[1];
    EXPECT_TRUE(figure->ActiveSelf());
    m.Place(0, 14);
    m.RollAndSettle(2);
    EXPECT_EQ(m.P(0).currentPosition, 6);
    EXPECT_TRUE(figure->ActiveSelf());
}

TEST(SnakesLadders, TheBiteAndTheClimbAnimateTheirCharacters) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    m.Place(0, 14);
    m.RollAndSettle(2);
    // Hidden again after its bite: the snake is switched off as a whole.
    engine::GameObject* snake = m.engine.FindIncludingInactive("s16");
    ASSERT_NE(snake, nullptr);
    auto* snakeSkeleton = snake->GetComponentInChildren<engine::SkeletonAnimation>(true);
    ASSERT_NE(snakeSkeleton, nullptr);
    bool bit = false;
    // The whole history is searched, because other clips may have been played after the bite.
    for (auto& h : snakeSkeleton->GetState()->History()) bit = bit || h.animation == "bite";
    EXPECT_TRUE(bit);
    // The bite passed the turn to slot 1, so this is the token that rolls, from 1 onto the
    // ladder's foot at 3.
    m.Place(1, 1);
    m.RollAndSettle(2);
    auto* ladderSkeleton = m.engine.Find("l3")->GetComponentInChildren<engine::SkeletonAnimation>(true);
    ASSERT_NE(ladderSkeleton, nullptr);
    bool rose = false;
    for (auto& h : ladderSkeleton->GetState()->History()) rose = rose || h.animation == "rise";
    EXPECT_TRUE(rose);
}
