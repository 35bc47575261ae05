// What the room must survive: members who send what they may not, links
// that drop, members who leave for good, a master client that goes.
#include <gtest/gtest.h>

#include "engine/Image.h"
#include "tests/online/OnlineHarness.h"

namespace online::test {
namespace {

using RoomFaults = TwoPlayers;
using RoomFaultsOfThree = ThreePlayers;

// What a device shows that a refused call must leave as it was.
struct Seen {
    int current;
    bool rolling;
    std::string face, names[3], notifier, timer;
    bool results, complete[3];
    int timerCount;

    static Seen Of(Device& d) {
        Seen s;
        s.current = d.Gm()->currentPlayer;
        s.rolling = d.Dice()->isRolling;
        s.face = d.Dice()->spriteRenderer ? d.Dice()->spriteRenderer->sprite : "";
        for (int i = 0; i < 3; ++i) {
            s.names[i] = d.Name(i);
            s.complete[i] = d.Token(i)->isComplete;
        }
        s.notifier = d.Ui()->notifierText ? d.Ui()->notifierText->text : "";
        s.results = d.Ui()->gameOverMultiplayerPanel->ActiveSelf();
        s.timerCount = d.Gm()->timerToNextTurn;
        return s;
    }
    bool operator==(const Seen& o) const {
        return current == o.current && rolling == o.rolling && face == o.face && names[0] == o.names[0] &&
               names[1] == o.names[1] && names[2] == o.names[2] && notifier == o.notifier && results == o.results &&
               complete[0] == o.complete[0] && complete[1] == o.complete[1] && complete[2] == o.complete[2] &&
               timerCount == o.timerCount;
    }
};

struct BadCall {
    int sender;  // index of the misbehaving device: 1 has the turn, 2 does not
    const char* method;
    net::NetValues args;
    int view = RoomProtocol::MatchViewId;  // 0: the turn tracker's
};

class RefusedCalls : public ThreePlayers, public ::testing::WithParamInterface<BadCall> {};

TEST_P(RefusedCalls, AreLoggedAndChangeNothingOnTheOtherDevices) {
    const BadCall& call = GetParam();
    world.Run(1);
    // Bob's turn: Ann has moved.
    ASSERT_TRUE(world.RollOnTurn(a, 4));
    ASSERT_TRUE(world.RunUntil([&] { return a.Gm()->currentPlayer == 1 && c.Gm()->currentPlayer == 1; }, 10));
    world.Run(1.5);
    // The timer ticks on between the two looks: frozen for the comparison.
    for (Device* d : {&a, &c}) d->Gm()->timerResume = false;
    Seen beforeA = Seen::Of(a), beforeC = Seen::Of(c);

    Device& bad = world[static_cast<size_t>(call.sender)];
    int view = call.view ? call.view : bad.Gm()->multiplayerTurnTracker->viewId;
    ASSERT_TRUE(bad.Client().Rpc(view, call.method, call.args));
    // A finish waits a moment for the token's square before it is refused.
    world.Run(3.5);
    for (Device* d : {&a, &c}) d->Gm()->timerResume = false;
    EXPECT_TRUE(Seen::Of(a) == beforeA);
    EXPECT_TRUE(Seen::Of(c) == beforeC);
    EXPECT_TRUE(world.LoggedPrefix(0, std::string("Room call '") + call.method + "' from member " +
                                          std::to_string(call.sender + 1) + " refused"));
}

INSTANTIATE_TEST_SUITE_P(
    FromAMember, RefusedCalls,
    ::testing::Values(
        BadCall{2, "RollAllDice", {}}, BadCall{2, "StopAllDice", {2}}, BadCall{2, "MSnakeEffect", {0}},
        BadCall{2, "MLadderEffect", {0}}, BadCall{2, "SwitchMultiplayerTurn", {1}},
        BadCall{2, "ResetTimeToNextTurn", {}}, BadCall{1, "StopAllDice", {9}}, BadCall{1, "StopAllDice", {-1}},
        BadCall{1, "StopAllDice", {"three"}}, BadCall{1, "MSnakeEffect", {99}}, BadCall{1, "MLadderEffect", {-1}},
        BadCall{1, "SwitchMultiplayerTurn", {7}}, BadCall{1, "SwitchMultiplayerTurn", {}},
        BadCall{1, "SetPlayerName", {"Mallory", 2}}, BadCall{1, "SetPlayerName", {"Mallory", 9}},
        BadCall{1, "PlayerTurnComplete", {3}}, BadCall{1, "PlayerTurnComplete", {2}},
        BadCall{1, "SendTurnInfoRPC", {}}, BadCall{1, "SetMultiplayerRank", {9, 1}},
        BadCall{1, "SetMultiplayerRank", {1, 0}}, BadCall{1, "NoSuchCall", {}}, BadCall{1, "ShowScreen", {}, 0}));

TEST_F(RoomFaults, ADroppedDeviceRejoinsWithinTwentySecondsWithItsSlotColourAndTheCurrentTurn) {
    ASSERT_TRUE(world.RollOnTurn(a, 4));
    ASSERT_TRUE(world.RunUntil([&] { return b.Gm()->currentPlayer == 1; }, 10));
    world.Run(1);

    // Bob's link breaks, and stays broken for a while.
    b.offline = true;
    b.Drop();
    ASSERT_TRUE(world.RunUntil([&] { return b.Shown("ReconnectOverlay"); }, 2));
    EXPECT_EQ(b.Screen()->reconnectText->text, "Reconnecting...");
    EXPECT_FALSE(b.Screen()->reconnectMenuButton->ActiveInHierarchy());
    // Meanwhile the master client passes Bob's stalled turn and Ann moves again.
    a.Gm()->timerToNextTurn = 2;
    ASSERT_TRUE(world.RunUntil([&] { return a.Gm()->currentPlayer == 0; }, 5));
    ASSERT_TRUE(world.RollOnTurn(a, 1));
    ASSERT_TRUE(world.RunUntil([&] { return a.Gm()->currentPlayer == 1; }, 10));
    EXPECT_EQ(b.Gm()->currentPlayer, 1) << "Bob applied his own stalled state, not Ann's switches";
    EXPECT_EQ(b.Token(0)->cp, 4) << "Bob has not seen Ann's second move";

    b.offline = false;
    ASSERT_TRUE(world.RunUntil([&] { return b.Client().InRoom() && !b.Shown("ReconnectOverlay"); }, 6));
    world.Run(1);
    EXPECT_EQ(b.Client().LocalMemberNumber(), 2);
    EXPECT_EQ(b.Gm()->selfPlayerID, 1);
    EXPECT_EQ(b.Gm()->currentPlayer, 1);
    EXPECT_TRUE(b.Dice()->canRoll);
    EXPECT_EQ(b.Token(0)->cp, 5);
    EXPECT_EQ(b.PositionLabel(0), "5");
    EXPECT_EQ(b.engine.FindAll("yellow(Clone)").size(), 1u) << "never a second token";
    EXPECT_EQ(a.engine.FindAll("yellow(Clone)").size(), 1u);
    // And play goes on: Bob's move reaches Ann.
    ASSERT_TRUE(world.RollOnTurn(b, 2));
    ASSERT_TRUE(world.RunUntil([&] { return a.Gm()->currentPlayer == 0 && a.Token(1)->cp == 2; }, 10));
}

TEST_F(RoomFaults, AfterTwentySecondsAwayTheOverlayOffersTheMenu) {
    b.offline = true;
    b.Drop();
    ASSERT_TRUE(world.RunUntil([&] { return b.Shown("ReconnectOverlay"); }, 2));
    EXPECT_TRUE(world.RunUntil([&] { return b.Screen()->reconnectMenuButton->ActiveInHierarchy(); }, 25));
    EXPECT_EQ(b.Screen()->reconnectText->text, "Could not get back into the match");
}

TEST_F(RoomFaultsOfThree, AMemberLeavingForGoodIsRetiredAndTheLastOneLeftWins) {
    ASSERT_TRUE(world.RollOnTurn(a, 4));
    ASSERT_TRUE(world.RunUntil([&] { return c.Gm()->currentPlayer == 1; }, 10));
    // Bob leaves through the HUD while it is his turn.
    b.engine.MakeCurrent();
    b.Ui()->GoToMainMenu();
    ASSERT_TRUE(world.RunUntil([&] { return a.Shown("PlayerLeftPanel") && c.Shown("PlayerLeftPanel"); }, 5));
    EXPECT_FALSE(b.engine.Prefs().HasKey(ConnectScene::PreviousRoomKey)) << "a deliberate leave forgets the room";
    ASSERT_TRUE(world.RunUntil([&] { return b.Client().GetState() == net::RoomClient::State::Disconnected; }, 5));
    // His turn passes at once, and his faded token stays for the results.
    ASSERT_TRUE(world.RunUntil([&] { return a.Gm()->currentPlayer == 2 && c.Gm()->currentPlayer == 2; }, 3));
    EXPECT_TRUE(c.Dice()->canRoll || world.WaitForDie(c));
    EXPECT_NE(a.Token(1), nullptr);
    EXPECT_LT(a.engine.Find("yellow(Clone)")->alpha, 1.0f);
    EXPECT_EQ(a.Gm()->activePlayers, 2);
    // Cid leaves too: Ann is the last one, ranked first.
    c.engine.MakeCurrent();
    c.Ui()->GoToMainMenu();
    ASSERT_TRUE(world.RunUntil([&] { return a.Ui()->gameOverMultiplayerPanel->ActiveSelf(); }, 8));
    EXPECT_TRUE(a.Ui()->winScreenPanel->ActiveSelf());
    EXPECT_EQ(a.Ui()->playerRank[0], 1);
    EXPECT_EQ(a.Ui()->playerRank[1] + a.Ui()->playerRank[2], 5) << "those who left rank after";
}

TEST_F(RoomFaultsOfThree, WhenTheMasterClientLeavesTheNextOneRecreatesTheTrackerAndPassesStalledTurns) {
    a.engine.MakeCurrent();
    a.Ui()->GoToMainMenu();
    ASSERT_TRUE(world.RunUntil([&] { return b.Client().IsMasterClient(); }, 5));
    ASSERT_TRUE(world.RunUntil([&] {
        return b.Gm()->multiplayerTurnTracker && c.Gm()->multiplayerTurnTracker &&
               b.engine.FindAll("MTT(Clone)").size() == 1 && c.engine.FindAll("MTT(Clone)").size() == 1;
    }, 5));
    // Ann's turn was under way: it passes to Bob at once.
    ASSERT_TRUE(world.RunUntil([&] { return b.Gm()->currentPlayer == 1 && c.Gm()->currentPlayer == 1; }, 3));
    // Bob stalls: the new master client's own timer passes the turn.
    ASSERT_TRUE(world.RunUntil([&] { return c.Gm()->currentPlayer == 2 && b.Gm()->currentPlayer == 2; }, 40));
}

TEST(RoomFaultsOfACode, ANewcomerToABegunMatchCannotGetIn) {
    World world;
    Device& a = world.Add({"Ann"});
    Device& b = world.Add({"Bob"});
    a.Screen()->CreateRoom();
    ASSERT_TRUE(world.RunUntil([&] { return a.Client().InRoom(); }));
    const std::string room = a.Client().CurrentRoom()->name;
    b.JoinRoom(room);
    ASSERT_TRUE(world.RunUntil([&] { return a.BoardShown() && b.BoardShown(); }));
    Device& late = world.Add({"Lee"});
    late.JoinRoom(room);
    ASSERT_TRUE(world.RunUntil([&] { return late.Shown("Choices"); }, 5));
    EXPECT_FALSE(late.Client().InRoom());
    EXPECT_EQ(late.Status(), "Room " + room + " has already started its match");
}

TEST_F(RoomFaultsOfThree, AGameStartedAgainWithinTwentySecondsTakesUpTheBegunMatchFromTheRoom) {
    ASSERT_TRUE(world.RollOnTurn(a, 4));
    ASSERT_TRUE(world.RunUntil([&] { return b.Gm()->currentPlayer == 1; }, 10));
    ASSERT_TRUE(world.RollOnTurn(b, 2));
    ASSERT_TRUE(world.RunUntil([&] { return a.Gm()->currentPlayer == 2 && b.Token(1)->currentPosition == 2; }, 10));
    world.Run(1);
    // Bob's game closes and starts again: his old device is gone, `bob` is the new one.
    world.Close(1);
    world.Run(2);
    Device& bob = world.Restart(1);
    EXPECT_FALSE(bob.BoardShown());
    bob.Screen()->JoinRandomRoom();
    ASSERT_TRUE(world.RunUntil([&] { return bob.Client().InRoom(); }, 5));
    EXPECT_TRUE(world.Logged(1, "ReJoining previous room: " + a.Client().CurrentRoom()->name));
    ASSERT_TRUE(world.RunUntil([&] { return bob.BoardShown(); }, 2)) << "a begun room shows the board at once" << [&] {
        std::string o;
        for (auto& l : world.Logs(1))
            if (l.find("roll") == std::string::npos && l.find("chance") == std::string::npos) o += l + "\n";
        return o;
    }();
    world.Run(1);
    EXPECT_EQ(bob.Client().LocalMemberNumber(), 2);
    EXPECT_EQ(bob.Gm()->currentPlayer, 2);
    EXPECT_FALSE(bob.Dice()->canRoll);
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(bob.Name(slot), a.Name(slot)) << slot;
    EXPECT_EQ(bob.Token(1)->currentPosition, 2) << "its own square, from the room";
    EXPECT_EQ(bob.PositionLabel(1), "2");
    EXPECT_EQ(bob.Token(0)->cp, 4);
    EXPECT_EQ(bob.engine.FindAll("yellow(Clone)").size(), 1u) << "its old token, no second one";
    EXPECT_EQ(a.engine.FindAll("yellow(Clone)").size(), 1u);
    EXPECT_EQ(a.Name(1), "Bob") << "it sent no name again";
    EXPECT_FALSE(world.LoggedPrefix(1, "Instantiate yellow"));
    for (const std::string& line : world.Logs(1))
        EXPECT_EQ(line.find(bob.Client().RejoinSecret()), std::string::npos) << "the secret is never logged: " << line;
    // The match goes on with it: Cid moves, then it is Bob's turn on his new game.
    ASSERT_TRUE(world.RollOnTurn(c, 1));
    ASSERT_TRUE(world.RunUntil([&] { return bob.Gm()->currentPlayer == 0 && a.Gm()->currentPlayer == 0; }, 10));
}

TEST(RoomFaultsOfACode, AMemberNumberedBeyondThePlayersWatchesAndASlotLeftBeforeTheStartIsSkipped) {
    World world;
    Device& a = world.Add({"Ann", 3});
    Device& sam = world.Add({"Sam", 3});
    a.CreateRoom("WATCH");
    ASSERT_TRUE(world.RunUntil([&] { return a.Client().InRoom(); }));
    sam.JoinRoom("WATCH");
    ASSERT_TRUE(world.RunUntil([&] { return sam.Client().InRoom(); }));
    // Sam goes back to the menu before the room fills: member 2's slot stays empty.
    sam.engine.MakeCurrent();
    sam.Ui()->GoToMainMenu();
    ASSERT_TRUE(world.RunUntil([&] { return a.Client().CurrentRoom()->MemberCount() == 1; }, 5));
    Device& b = world.Add({"Bob", 3});
    Device& c = world.Add({"Cid", 3});
    for (Device* d : {&b, &c}) {
        d->JoinRoom("WATCH");
        ASSERT_TRUE(world.RunUntil([&] { return d->Client().InRoom(); }));
    }
    ASSERT_TRUE(world.RunUntil([&] { return a.BoardShown() && b.BoardShown() && c.BoardShown(); }, 5));
    world.Run(1);
    // Cid is member 4 of a three-player match: he watches.
    EXPECT_EQ(c.Client().LocalMemberNumber(), 4);
    EXPECT_TRUE(c.Gm()->IsSpectator());
    EXPECT_EQ(c.engine.FindAll("green(Clone)").size(), 0u);
    EXPECT_EQ(a.engine.FindAll("green(Clone)").size(), 0u);
    EXPECT_FALSE(c.Dice()->canRoll);
    EXPECT_EQ(a.Name(2), "Bob");
    for (int slot = 0; slot < 3; ++slot) EXPECT_NE(a.Name(slot), "Cid") << "a spectator sends no name";
    // Ann plays, the empty slot 1 is passed over, Bob has the die everywhere, Cid follows.
    ASSERT_TRUE(world.RunUntil([&] {
        return a.Dice()->canRoll && !a.Dice()->isRolling && a.Gm()->currentPlayer == 0;
    }, 10));
    ASSERT_TRUE(a.Roll(4));
    ASSERT_TRUE(world.RunUntil([&] {
        return a.Gm()->currentPlayer == 2 && b.Gm()->currentPlayer == 2 && c.Gm()->currentPlayer == 2;
    }, 10));
    EXPECT_TRUE(world.RunUntil([&] { return b.Dice()->canRoll; }, 2));
    EXPECT_FALSE(c.Dice()->canRoll);
    EXPECT_TRUE(world.RunUntil([&] { return c.Token(0)->cp == 4; }, 1)) << "the spectator sees the board move";
}

}  // namespace
}  // namespace online::test
