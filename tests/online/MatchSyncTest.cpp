// The synchronised match: several devices of one room, each running the
// whole match, kept in step by the room's calls and state exchange.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Image.h"
#include "tests/online/OnlineHarness.h"

namespace online::test {
namespace {

engine::Vec3 SquareAt(Device& d, int square, int slot) {
    Player* p = d.Token(slot);
    return d.Gm()->BoardSquare(square)->transform.Position() + p->positionOffset;
}

float Distance2D(engine::Vec3 a, engine::Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

using MatchSync = TwoPlayers;
using MatchSyncOfThree = ThreePlayers;

TEST_F(MatchSync, APlainMovePassesTheTurnEverywhereAndTheTokenGlidesOnTheOtherDevice) {
    ASSERT_TRUE(world.RollOnTurn(a, 4));
    // Every device tumbles the die as the roller's does, and pauses its timer.
    world.Frame();
    world.Frame();
    EXPECT_TRUE(b.Dice()->isRolling);
    EXPECT_FALSE(b.Gm()->timerResume);

    // Follow red's copy on Bob's device square by square.
    std::vector<engine::Vec3> seen;
    ASSERT_TRUE(world.RunUntil([&] {
        seen.push_back(b.Token(0)->transform->Position());
        return a.Gm()->currentPlayer == 1 && b.Gm()->currentPlayer == 1 && b.Token(0)->cp == 4;
    }, 15));
    ASSERT_TRUE(world.RunUntil([&] { return a.Timer() == "30 s" && b.Timer() == "30 s"; }, 3));
    world.Run(3);
    EXPECT_EQ(b.Dice()->diceNumber, 3) << "the other device shows the rolled face";
    EXPECT_EQ(b.PositionLabel(0), "4");
    EXPECT_TRUE(b.Dice()->canRoll);
    EXPECT_FALSE(a.Dice()->canRoll);
    EXPECT_LT(Distance2D(a.Token(0)->transform->Position(), SquareAt(a, 4, 0)), 0.1f);
    EXPECT_LT(Distance2D(b.Token(0)->transform->Position(), a.Token(0)->transform->Position()), 0.01f)
        << "the copy stands where the owner's token stands";
    // Smooth, not square to square: some frames show it between two squares.
    int between = 0;
    for (const engine::Vec3& at : seen) {
        float nearest = 1e9f;
        for (int sq = 0; sq <= 4; ++sq) nearest = std::min(nearest, Distance2D(at, SquareAt(b, sq, 0)));
        if (nearest > 0.2f) ++between;
    }
    EXPECT_GT(between, 5);
}

TEST_F(MatchSync, ASixOnAPlainSquareKeepsTheDieAndOnlyResetsTheTimer) {
    ASSERT_TRUE(world.RollOnTurn(a, 6));
    ASSERT_TRUE(world.RunUntil([&] { return a.Token(0)->currentPosition == 6 && !a.Gm()->AnyTokenHasStepsLeft(); }));
    world.Run(2);
    EXPECT_EQ(a.Gm()->currentPlayer, 0);
    EXPECT_EQ(b.Gm()->currentPlayer, 0);
    EXPECT_FALSE(world.Logged(1, "Multiplayer switch 2"));
    EXPECT_EQ(b.PositionLabel(0), "6");
    EXPECT_TRUE(world.WaitForDie(a, 3)) << "the same device rolls again";
}

TEST_F(MatchSync, AStalledTurnPassesAfter31TicksOfTheMasterClientsTimer) {
    ASSERT_TRUE(world.RunUntil([&] { return a.Timer() == "30 s"; }, 6));
    // Nobody rolls for slot 0: the master client's count runs down and passes the turn.
    ASSERT_TRUE(world.RunUntil([&] { return a.Timer() == "1 s"; }, 40));
    EXPECT_EQ(a.Gm()->currentPlayer, 0);
    ASSERT_TRUE(world.RunUntil([&] { return a.Gm()->currentPlayer == 1; }, 1.5));
    EXPECT_EQ(a.Timer(), "31 s") << "the master client shows the reset at the tick that passed the turn";
    ASSERT_TRUE(world.RunUntil([&] { return b.Gm()->currentPlayer == 1; }, 1));
    EXPECT_TRUE(b.Dice()->canRoll);
}

TEST_F(MatchSync, ADeviceThatIsNotMasterShowsZeroNotANegativeCount) {
    // Bob's count got ahead of the master client's (a reset it missed).
    b.Gm()->timerToNextTurn = 3;
    for (int i = 0; i < 10 * 30; ++i) {
        world.Frame();
        ASSERT_EQ(b.Timer().find('-'), std::string::npos) << b.Timer();
    }
    EXPECT_EQ(b.Timer(), "0 s");
    EXPECT_LT(b.Gm()->timerToNextTurn, 0) << "the count itself runs on until the master client's reset";
    EXPECT_EQ(b.Gm()->currentPlayer, 0) << "only the master client passes a stalled turn";
}

TEST_F(MatchSyncOfThree, FinishedTokensAreSkippedRanksShowAndTheMatchEndsTheSameEverywhere) {
    // Ann finishes first from 98 with a 3.
    a.Gm()->PlaceToken(0, 98);
    world.Run(0.5);
    ASSERT_TRUE(world.RollOnTurn(a, 3));
    ASSERT_TRUE(world.RunUntil([&] { return c.Token(0)->isComplete && b.Token(0)->isComplete; }, 10));
    EXPECT_EQ(c.PositionLabel(0), "#1");
    // Bob plays a plain 1, Cid a plain 1; Ann's slot is skipped on every device.
    ASSERT_TRUE(world.RollOnTurn(b, 1));
    ASSERT_TRUE(world.WaitForDie(c));
    b.Gm()->PlaceToken(1, 98);
    ASSERT_TRUE(c.Roll(1));
    ASSERT_TRUE(world.RunUntilEvery([](Device& d) { return d.Gm()->currentPlayer == 1; }, 10));
    world.Run(0.5);
    for (Device* d : {&a, &b, &c}) EXPECT_EQ(d->Gm()->currentPlayer, 1);
    EXPECT_TRUE(b.Dice()->canRoll || world.WaitForDie(b));
    // Bob finishes second: his copy elsewhere shows "#2", and the match is over.
    ASSERT_TRUE(world.RollOnTurn(b, 3));
    ASSERT_TRUE(world.RunUntilEvery([](Device& d) {
        return d.Shown("GameOverMultiplayerPanel") || d.Ui()->gameOverMultiplayerPanel->ActiveInHierarchy();
    }, 15));
    EXPECT_EQ(c.PositionLabel(1), "#2");
    EXPECT_EQ(a.Token(1)->rank, 2);
    for (Device* d : {&a, &b, &c}) {
        EXPECT_EQ(d->Ui()->playerRank[0], 1);
        EXPECT_EQ(d->Ui()->playerRank[1], 2);
        EXPECT_EQ(d->Ui()->playerRank[2], 3);
    }
    EXPECT_TRUE(a.Ui()->winScreenPanel->ActiveSelf());
    EXPECT_TRUE(b.Ui()->winScreenPanel->ActiveSelf());
    EXPECT_TRUE(c.Ui()->loseScreenPanel->ActiveSelf());
    EXPECT_FALSE(c.Ui()->winScreenPanel->ActiveSelf());
    // A finished match is not gone back to.
    for (Device* d : {&a, &b, &c}) EXPECT_FALSE(d->engine.Prefs().HasKey(ConnectScene::PreviousRoomKey));
}

TEST_F(MatchSyncOfThree, ATimerExpiryAndTheEndOfAWalkTogetherPassTheTurnOnce) {
    ASSERT_TRUE(world.RollOnTurn(a, 1));
    ASSERT_TRUE(world.RollOnTurn(b, 2));
    ASSERT_TRUE(world.RunUntil([&] { return b.Gm()->currentPlayer == 2; }, 10));
    // Bob's switch is on its way; the master client's timer runs out in the same moment.
    a.Gm()->room->SwitchTurn(a.Gm()->currentPlayer);
    a.Gm()->room->ResetTimer();
    world.Run(1);
    for (Device* d : {&a, &b, &c}) EXPECT_EQ(d->Gm()->currentPlayer, 2) << d->options.name;
    EXPECT_TRUE(c.Dice()->canRoll);
}

TEST(MatchSyncOfFour, NamesAndTokensOfFourPlayersReachEveryDevice) {
    World world;
    const char* names[4] = {"Ann", "Bob", "Cid", "Dee"};
    for (const char* n : names) world.Add({n, 4, 1});
    ASSERT_TRUE(world.StartMatch());
    world.Run(1);
    for (size_t i = 0; i < 4; ++i) {
        for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(world[i].Name(slot), names[slot]);
        for (const char* colour : {"red(Clone)", "yellow(Clone)", "blue(Clone)", "green(Clone)"})
            EXPECT_EQ(world[i].engine.FindAll(colour).size(), 1u) << colour;
        EXPECT_EQ(world[i].engine.FindAll("MTT(Clone)").size(), 1u);
    }
}

TEST_F(MatchSync, MovesSentThroughTheTurnManagerAreLoggedAndGiveNobodyTheDie) {
    world.Run(1);
    const int turn = a.Manager()->turnManager->Turn();
    EXPECT_GE(turn, 1);
    ASSERT_TRUE(b.Manager()->turnManager->SendMove({7}, false));
    ASSERT_TRUE(b.Manager()->turnManager->SendMove({8}, true));
    world.Run(0.5);
    EXPECT_TRUE(world.LoggedPrefix(0, "OnPlayerMove: #2 'Bob' turn: " + std::to_string(turn) + " action: 7"));
    EXPECT_TRUE(world.LoggedPrefix(0, "OnTurnFinished: #2 'Bob' turn: " + std::to_string(turn) + " action: 8"));
    EXPECT_TRUE(a.Dice()->canRoll) << "the die stays with the slot whose turn it is";
    EXPECT_FALSE(b.Dice()->canRoll);
    EXPECT_EQ(a.Gm()->currentPlayer, 0);
}

TEST_F(MatchSync, TheResultsDoNotWaitForATurnTrackerThatIsMissing) {
    // Bob's copy of the tracker is gone.
    b.engine.Destroy(b.engine.Find("MTT(Clone)"));
    world.Frame();
    ASSERT_EQ(b.Gm()->multiplayerTurnTracker, nullptr);
    a.Gm()->PlaceToken(0, 98);
    world.Run(0.5);
    ASSERT_TRUE(world.RollOnTurn(a, 3));
    ASSERT_TRUE(world.RunUntil([&] {
        return a.Ui()->gameOverMultiplayerPanel->ActiveSelf() && b.Ui()->gameOverMultiplayerPanel->ActiveSelf();
    }, 15));
    EXPECT_TRUE(a.Ui()->winScreenPanel->ActiveSelf());
    EXPECT_TRUE(b.Ui()->loseScreenPanel->ActiveSelf());
    EXPECT_TRUE(world.Logged(1, "ShowGameOverScreen: no turn tracker in the room; the results show here"));
}

}  // namespace
}  // namespace online::test
