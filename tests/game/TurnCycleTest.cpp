/*
 * Checks how the turn moves between slots and how finishes lead to the ranking and the results.
 * Some tests call SwitchPlayer directly to look at the order and the HUD marking alone. The others
 * place a token near the end and let a forced roll carry it to 101. The finish is counted 1 s
 * after the last step, and once a single token is left the match is over.
 */
#include <gtest/gtest.h>

#include "MatchHarness.h"
#include "engine/Animation.h"
#include "engine/Image.h"

TEST(TurnCycle, TheTurnSkipsFinishedSlots) {
    MatchOptions o;
    o.players = 4;
    MatchHarness m(o);
    // The finish is set by hand, so the switch is tested without a walk or a ranking.
    m.P(2).isComplete = true;
    m.P(2).currentPosition = 101;
    m.gm->currentPlayer = 1;
    m.gm->SwitchPlayer();
    EXPECT_EQ(m.gm->currentPlayer, 3);
    EXPECT_EQ(m.gm->timerToNextTurn, 31);
    // From slot 3 the turn wraps round to slot 0.
    m.gm->SwitchPlayer();
    EXPECT_EQ(m.gm->currentPlayer, 0);
    // The HUD marks the new current player; the finished entry keeps its own tint.
    auto tint = [&](int i) { return m.ui->allPlayers[i]->GetComponent<engine::Image>()->color; };
    EXPECT_EQ(tint(0), m.ui->activePlayer);
    EXPECT_EQ(tint(1), m.ui->inactivePlayer);
    EXPECT_EQ(tint(2), m.ui->completePlayer);
}

TEST(TurnCycle, TheTurnMarkingPlaysTheEntriesClips) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    auto clip = [&](int i) {
        return m.ui->allPlayers[i]->FindChild("Image")->GetComponent<engine::Animation>()->LastPlayed();
    };
    // The first player is already marked by the start of the match, before a switch has happened.
    EXPECT_EQ(clip(0), "player_active");
    EXPECT_EQ(clip(1), "player_inactive");
    m.gm->SwitchPlayer();
    EXPECT_EQ(clip(0), "player_inactive");
    EXPECT_EQ(clip(1), "player_active");
    // The clip really moves the picture: the active one pulses.
    engine::Transform& picture = m.ui->allPlayers[1]->FindChild("Image")->transform;
    m.engine.RunFor(0.6, 1.0 / 60);
    EXPECT_GT(picture.localScale.x, 1.05f);
}

TEST(TurnCycle, InATwoTokenMatchTheFirstFinishEndsItAndTheOtherIsRankedJustBeforeTheResults) {
    MatchHarness m;
    m.Place(0, 98);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(3));
    // The steps land on 99, 100 and 101 at 2.0, 2.5 and 3.0 s. The finish is counted at 4 s and
    // the results appear at 5.5 s.
    m.Advance(3);  // the walk ends on 101 at 3.0 after the tap
    EXPECT_EQ(m.P(0).currentPosition, 101);
    EXPECT_EQ(m.gm->currentPlayer, 1);
    EXPECT_FALSE(m.gm->gameOver);
    m.Advance(1);
    EXPECT_TRUE(m.gm->gameOver);
    EXPECT_EQ(m.gm->activePlayers, 1);
    EXPECT_EQ(m.ui->playerRank[0], 1);
    EXPECT_EQ(m.ui->playerWinTracker->text, "Player 1 won!");
    EXPECT_FALSE(m.Roll(4)) << "no roll once the match is over";
    m.Advance(1.49);
    // 0 means that this place has not been given yet.
    EXPECT_EQ(m.ui->playerRank[1], 0);
    EXPECT_FALSE(m.ui->gameOverPanel->ActiveSelf());
    m.Advance(0.01);
    EXPECT_EQ(m.ui->playerRank[1], 2);
    EXPECT_EQ(m.Label(1, "Position"), "#2");
    EXPECT_TRUE(m.ui->gameOverPanel->ActiveSelf());
}

TEST(TurnCycle, InAThreeTokenMatchTheFirstFinishRearmsTheDieForTheNextPlayer) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    m.Place(0, 98);
    m.RollAndSettle(3);
    EXPECT_TRUE(m.P(0).isComplete);
    EXPECT_FALSE(m.gm->gameOver);
    EXPECT_EQ(m.gm->currentPlayer, 1);
    // The short limit matters: the die must be free again soon after the finish, and not merely
    // within the default 30 s.
    EXPECT_TRUE(m.AdvanceUntilRollable(2));
    EXPECT_TRUE(m.Roll(2));
}

TEST(TurnCycle, FourTokensFinishingInTheOrder2_4_1LeaveSlot3Last) {
    MatchOptions o;
    o.players = 4;
    MatchHarness m(o);
    // Player 2 (slot 1) finishes, then player 4 (slot 3), then player 1 (slot 0).
    const int order[3] = {1, 3, 0};
    for (int slot : order) {
        while (m.gm->currentPlayer != slot) {
            ASSERT_TRUE(m.AdvanceUntilRollable());
            // Waiting tokens are put back on 40 so that their 1 always leads to the plain 41,
            // clear of snakes, ladders and the finish.
            m.Place(m.gm->currentPlayer, 40);
            m.RollAndSettle(1);  // a plain square: the turn passes
        }
        // From 99 a 2 reaches 101 at 2.5 s, and the finish is counted at 3.5 s, inside the settle
        // time.
        m.Place(slot, 99);
        m.RollAndSettle(2);
        ASSERT_TRUE(m.P(slot).isComplete) << slot;
    }
    m.Advance(3);
    EXPECT_TRUE(m.gm->gameOver);
    // The list is indexed by place and holds player numbers counted from 1, so the first entry is
    // player 2. Label below is indexed by slot instead, which is why slot 1 shows "#1".
    EXPECT_EQ(m.ui->playerRank, (std::vector<std::int32_t>{2, 4, 1, 3}));
    EXPECT_EQ(m.ui->playerWinTracker->text, "Player 2 won!");
    EXPECT_EQ(m.Label(1, "Position"), "#1");
    EXPECT_EQ(m.Label(3, "Position"), "#2");
    EXPECT_EQ(m.Label(0, "Position"), "#3");
    EXPECT_EQ(m.Label(2, "Position"), "#4");
    EXPECT_TRUE(m.ui->lostPlayerTracker->ActiveSelf());
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(m.ui->playerUISprites[k]->gameObject->ActiveSelf()) << k;
    // The result pictures also go by place: the first is the token of the winner in slot 1, the
    // last that of slot 2.
    EXPECT_EQ(m.ui->playerUISprites[0]->sprite, "token/yellow");
    EXPECT_EQ(m.ui->playerUISprites[3]->sprite, "token/blue");
}
