#include <gtest/gtest.h>

#include "MatchHarness.h"

// After a finish outside online play the die is re-armed twice; the second
// re-arm leaves it rollable while the next player's token walks.
TEST(Faults, NoRollStartsWhileATokenStillHasSquaresToWalk) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    m.Place(0, 98);
    m.RollAndSettle(3, 3.1);  // walks 99, 100, 101; the turn passes to slot 1
    ASSERT_EQ(m.gm->currentPlayer, 1);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(4));
    m.Advance(2.1);  // the finish's second re-arm has come; slot 1 is walking
    ASSERT_TRUE(m.P(0).isComplete);
    ASSERT_GT(m.P(1).steps, 0);
    ASSERT_TRUE(m.dice->canRoll) << "the double re-arm";
    EXPECT_FALSE(m.Roll(6)) << "refused: slot 1 still walks";
    m.Advance(1.5);  // the walk ends on 4
    EXPECT_EQ(m.P(1).currentPosition, 4);
    EXPECT_EQ(m.P(1).steps, 0);
    ASSERT_EQ(m.gm->currentPlayer, 2);
    // A token that only settles (still gliding) holds nobody up.
    EXPECT_TRUE(m.P(1).isMoving);
    EXPECT_TRUE(m.Roll(2));
}

TEST(Faults, ABotWhoseRollWasRefusedRollsOnceTheMoveEnds) {
    MatchOptions o;
    o.players = 2;
    MatchHarness m(o);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    // A board without square 6: slot 0's move stops on 5 with no re-arm after it.
    m.engine.Destroy(m.engine.Find("6"));
    m.gm->currentPlayer = 1;
    m.P(1).isBot = true;
    m.Place(0, 1);
    m.P(0).SetDiceSteps(5);
    m.dice->RollDice();
    EXPECT_FALSE(m.dice->isRolling) << "refused while slot 0 walks";
    m.dice->forcedFaces.push_back(2);
    m.Advance(3);
    EXPECT_EQ(m.P(0).currentPosition, 5);
    m.Advance(3);
    EXPECT_EQ(m.P(1).currentPosition, 2) << "the bot rolled after all";
}

TEST(Faults, ARollInTheAirWhenTheMatchEndsMovesNobody) {
    MatchHarness m;
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(3));
    m.Advance(1);
    m.gm->gameOver = true;
    m.Advance(3);
    EXPECT_EQ(m.P(0).currentPosition, 0);
    EXPECT_FALSE(m.dice->isRolling);
}

TEST(Faults, AMatchOfBotsAlwaysRunsToItsResults) {
    for (int players = 2; players <= 4; ++players) {
        for (int mode = 0; mode <= 1; ++mode) {
            MatchOptions o;
            o.playMode = 0;
            o.players = players;
            o.mode = mode;
            o.allBots = true;
            MatchHarness m(o);
            m.engine.GetRandom().Seed(17u + players * 2u + mode);
            for (int i = 0; i < 400 && !m.ui->gameOverPanel->ActiveSelf(); ++i) m.Advance(30);
            EXPECT_TRUE(m.ui->gameOverPanel->ActiveSelf()) << players << " players, mode " << mode;
            EXPECT_EQ(m.ui->playerCompleteTracker, players);
        }
    }
}
