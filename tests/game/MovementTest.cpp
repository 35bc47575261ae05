/*
 * Checks how a token walks, finishes and, under the Twist rules, turns back at 100. After a tap
 * the first step falls at 2 s and each further one 0.5 s later, so a roll of n ends its walk at 2
 * + 0.5 * (n - 1) seconds. Tests put the token near the squares of interest, roll a forced face
 * and sample the state around those moments. Finishing tests use three tokens, because with two
 * the first finish would end the match.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "MatchHarness.h"
#include "game/Board.h"
#include "effects/NotifyEffect.h"
#include "effects/SoundManager.h"
#include "engine/Audio.h"
#include "engine/SpriteRenderer.h"

namespace {

// Gives an empty string when there is no popup or it has no text, so a comparison fails instead of
// dereferencing null.
std::string PopupText(MatchHarness& m) {
    engine::GameObject* o = m.engine.Find("NotifyEffect");
    auto* n = o ? o->GetComponent<NotifyEffect>() : nullptr;
    return n && n->t ? n->t->text : "";
}

}  // namespace

TEST(Movement, ATokenStepsOneSquareEveryHalfSecondAndTheHudFollows) {
    MatchHarness m;
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(3));
    m.Advance(2);
    std::vector<std::pair<int, std::string>> seen;
    // Each round records the square just reached, then checks that it still holds 0.49 s later. On
    // the last round that check also falls just before the ladder from 3 lifts the token to 22.
    for (int i = 0; i < 3; ++i) {
        seen.push_back({m.P(0).currentPosition, m.Label(0, "Position")});
        m.Advance(0.49);
        EXPECT_EQ(m.P(0).currentPosition, i + 1) << "no step before its half second";
        m.Advance(0.01);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{1, "1"}, {2, "2"}, {3, "3"}}));
    EXPECT_EQ(m.P(0).steps, 0);
}

TEST(Movement, TheTokenGlidesToItsSquareAndSettlesOneSecondAfterTheLastStep) {
    MatchHarness m;
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(2));
    m.Advance(2.5);  // the second and last step
    Player& p = m.P(0);
    EXPECT_TRUE(p.isMoving);
    // The glide advances with the frames, so it is run in short ones. The checks at 0.9 s and 1.05
    // s bracket the settling at 1 s.
    m.engine.RunFor(0.9, 1.0 / 60);
    engine::Vec3 target = m.engine.Find("2")->transform.Position() + p.positionOffset;
    // The glide closes a fixed share of the way each second, so it is nearly there.
    EXPECT_NEAR(p.transform->Position().x, target.x, 0.1);
    EXPECT_NEAR(p.transform->Position().y, target.y, 0.1);
    EXPECT_FLOAT_EQ(p.transform->Position().z, -3);
    EXPECT_TRUE(p.isMoving);
    m.engine.RunFor(0.15, 1.0 / 60);
    EXPECT_FALSE(p.isMoving);
}

TEST(Movement, ASixOnAPlainSquareRollsAgainAndAFinishPassesTheTurnOnce) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    // The walk of six ends at 4.5 s, within the default settle time. Square 6 is a snake's tail
    // but no head, so it counts as plain and the turn stays.
    m.RollAndSettle(6);
    EXPECT_EQ(m.P(0).currentPosition, 6);
    EXPECT_EQ(m.gm->currentPlayer, 0);
    m.Place(0, 98);
    m.RollAndSettle(3);
    EXPECT_TRUE(m.P(0).isComplete);
    // If the turn passed both at the last step and when the finish is counted, slot 2 would be
    // current here.
    EXPECT_EQ(m.gm->currentPlayer, 1);
    EXPECT_EQ(m.gm->activePlayers, 2);
    EXPECT_FALSE(m.gm->gameOver);
}

TEST(Movement, TheClapSoundsWhenTheFinishIsCountedOneSecondAfterTheLastStep) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    m.Place(0, 99);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(2));
    m.Advance(2.5);  // 100 at 2.0, 101 at 2.5
    EXPECT_EQ(m.P(0).currentPosition, 101);
    EXPECT_EQ(m.Label(0, "Position"), "100") << "101 is never shown";
    EXPECT_FALSE(m.P(0).isComplete);
    m.Advance(0.99);
    EXPECT_FALSE(m.P(0).isComplete);
    m.Advance(0.01);
    EXPECT_TRUE(m.P(0).isComplete);
    EXPECT_EQ(m.Label(0, "Position"), "#1");
    m.Advance(0.001);  // the sound goes out with the next frame
    auto* sound = m.engine.Find("SoundManager")->GetComponent<SoundManager>();
    // Stops the test before back() is called on an empty history.
    ASSERT_FALSE(m.engine.GetAudio().History().empty());
    EXPECT_EQ(m.engine.GetAudio().History().back().clip, sound->clapSound->name);
    EXPECT_NEAR(m.engine.GetAudio().History().back().time, m.Now(), 0.001);
}

// One Twist move: the start square, the face, the expected path and who rolls next. With
// ninetySeven set, the popup's hint is checked too; when it is false nothing is said about the
// popup.
struct TwistCase {
    int from;
    int face;
    std::vector<int> squares;  // where each step lands
    int lands;
    bool samePlayer;
    bool ninetySeven;
};

class TwistRules : public ::testing::TestWithParam<TwistCase> {};

TEST_P(TwistRules, TheTurnBackAtOneHundredAndTheSquare97Rules) {
    const TwistCase& c = GetParam();
    MatchOptions o;
    o.players = 3;
    o.mode = 1;
    MatchHarness m(o);
    m.Place(0, c.from);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(c.face));
    // The first step lands exactly now, so the loop below samples one square per half second. From
    // 97 with a 6 it reads 98, 99, 100, 99, 98, 97.
    m.Advance(2);
    std::vector<int> walked;
    for (size_t i = 0; i < c.squares.size(); ++i) {
        walked.push_back(m.P(0).currentPosition);
        m.Advance(0.5);
    }
    EXPECT_EQ(walked, c.squares);
    m.Advance(2);
    EXPECT_EQ(m.P(0).currentPosition, c.lands);
    EXPECT_EQ(m.gm->currentPlayer, c.samePlayer ? 0 : 1);
    if (c.ninetySeven) EXPECT_EQ(PopupText(m), "Get 2, 3 or 5 to win!");
    EXPECT_EQ(m.P(0).movementFactor, 1) << "the direction is reset after the move";
}

// A step that would go past 100 goes back instead: 99 with a 3 gives 100, 99, 98. Starting on 100,
// the walk goes down at once. A move that ends on 97 keeps the turn, even after a 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TwistRules,
    ::testing::Values(TwistCase{99, 3, {100, 99, 98}, 98, false, false},
                      TwistCase{100, 2, {99, 98}, 98, false, false},
                      TwistCase{97, 6, {98, 99, 100, 99, 98, 97}, 97, true, true},
                      TwistCase{96, 1, {97}, 97, true, true},
                      TwistCase{98, 2, {99, 100}, 100, false, false},  // landing on 100 is no turn-back
                      TwistCase{97, 1, {98}, 98, false, false}));

class TwistShortcut : public ::testing::TestWithParam<int> {};

// At the moment of the first step the token jumps straight to 101 with no steps left, and the turn
// passes. The finish is counted 1 s later, and until then the label still shows 97.
TEST_P(TwistShortcut, FromSquare97APrimeFinishesAtOnceAndPassesTheTurn) {
    MatchOptions o;
    o.players = 3;
    o.mode = 1;
    MatchHarness m(o);
    m.Place(0, 97);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(GetParam()));
    m.Advance(2);
    EXPECT_EQ(m.P(0).currentPosition, 101);
    EXPECT_EQ(m.P(0).steps, 0);
    EXPECT_EQ(m.gm->currentPlayer, 1) << "the turn passes at once";
    EXPECT_FALSE(m.P(0).isComplete);
    EXPECT_EQ(m.Label(0, "Position"), "97");
    m.Advance(1);
    EXPECT_TRUE(m.P(0).isComplete);
    EXPECT_EQ(m.Label(0, "Position"), "#1");
}

// These are the faces that skip the walk from 97. A 1 or a 6 from there is walked normally, as the
// cases above show.
INSTANTIATE_TEST_SUITE_P(Primes, TwistShortcut, ::testing::Values(2, 3, 5));

TEST(Movement, AMissingSquareEndsTheMoveWhereTheTokenStands) {
    MatchHarness m;
    m.engine.Destroy(m.engine.Find("4"));
    m.Place(0, 1);
    m.RollAndSettle(5);
    // From 1 a roll of 5 reaches 2 and 3, then finds no square 4. The remaining steps are dropped,
    // the ladder at 3 is not climbed and the turn does not pass.
    EXPECT_EQ(m.P(0).currentPosition, 3);
    EXPECT_EQ(m.P(0).steps, 0);
    EXPECT_EQ(m.gm->currentPlayer, 0);
}

// On a board with snakes below the finish, a token that turned back at 100
// and is bitten on the way down walks forward again on its next roll.
TEST(TwistRules, ATokenBittenAfterTurningBackWalksForwardNextTime) {
    // Each path ends on the head after turning back. For example, 99 with a 5 walks 100, 99, 98,
    // 97, 96 and is bitten down to 40.
    for (auto [from, face, head, tail] : {std::array{99, 5, 96, 40}, std::array{98, 4, 98, 60}, std::array{100, 5, 95, 30}}) {
        Board board;
        std::string error;
        const std::string text = "{\"snakes\": [{\"origin\": " + std::to_string(head) + ", \"destination\": " +
                                 std::to_string(tail) + "}], \"ladders\": [{\"origin\": 3, \"destination\": 22}]}";
        ASSERT_TRUE(Board::Parse(text, "custom.json", board, error)) << error;
        MatchOptions o;
        o.mode = 1;
        o.board = std::make_shared<const Board>(board);
        MatchHarness m(o);
        m.Place(0, from);
        ASSERT_TRUE(m.AdvanceUntilRollable());
        ASSERT_TRUE(m.Roll(face));
        m.Advance(12);
        ASSERT_EQ(m.P(0).currentPosition, tail) << "bitten on " << head;
        ASSERT_EQ(m.gm->currentPlayer, 1);
        // In a two-token match a plain roll by the other side brings the turn back to the bitten
        // token.
        m.RollAndSettle(1);  // the other token
        ASSERT_EQ(m.gm->currentPlayer, 0);
        m.RollAndSettle(3);
        // From 40 a roll of 3 must reach 43. A backward direction left over from the earlier move
        // would lead to 37.
        EXPECT_EQ(m.P(0).currentPosition, tail + 3) << "from the tail of " << head << " the token walks on, not back";
        EXPECT_EQ(m.P(0).movementFactor, 1);
    }
}
