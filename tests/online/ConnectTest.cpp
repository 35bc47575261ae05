// The way into a room: matchmaking by rule set and size, codes, the
// previous-room memory and the words the connect screen shows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "online/VersionText.h"
#include "tests/online/OnlineHarness.h"

namespace online::test {
namespace {

// Mode comes before size here, while a device's settings take the size first. {0, 3, 0, 2, false}
// reads as Ann in mode 0 wanting 3 players, Bob in mode 0 wanting 2, and the two not meeting.
struct MeetCase {
    int modeA, playersA, modeB, playersB;
    bool meet;
};

class Matchmaking : public ::testing::TestWithParam<MeetCase> {};

// Both devices look for a random room, and meeting is judged by comparing the names of the rooms
// they end up in.
TEST_P(Matchmaking, OnlyTheSameRuleSetAndSizeMeet) {
    const MeetCase c = GetParam();
    World world;
    Device& a = world.Add({"Ann", c.playersA, c.modeA});
    Device& b = world.Add({"Bob", c.playersB, c.modeB});
    ASSERT_TRUE(world.JoinAllRandom());
    world.Run(0.5);
    EXPECT_EQ(a.Client().CurrentRoom()->name == b.Client().CurrentRoom()->name, c.meet);
    EXPECT_EQ(a.Client().LocalMemberNumber(), 1);
    // Member numbers count from 1 within each room. A Bob who meets Ann is therefore number 2, and
    // a Bob who does not is number 1 of a room of his own.
    EXPECT_EQ(b.Client().LocalMemberNumber(), c.meet ? 2 : 1);
}

// The pairs that must stay apart differ in one thing only, either the size (3 and 2, 3 and 4) or
// the mode (0 and 1), so neither can be ignored without a case failing.
INSTANTIATE_TEST_SUITE_P(Choices, Matchmaking,
                         ::testing::Values(MeetCase{0, 3, 0, 2, false}, MeetCase{1, 2, 1, 2, true},
                                           MeetCase{0, 2, 1, 2, false}, MeetCase{0, 4, 0, 4, true},
                                           MeetCase{1, 3, 1, 4, false}));

// Ann gives no size and gets the two-player match, as "Waiting for 1 more player" shows. She is
// seated before Bob makes his choice, which fixes her as first member and as player 0 on both
// devices.
TEST(Connect, TheFirstDeviceWaitsWithTheDieAndTheSecondStartsTheMatchOnBoth) {
    World world;
    Device& a = world.Add({"Ann"});
    Device& b = world.Add({"Bob"});
    EXPECT_EQ(a.Status(), "Choose how to find the other players");
    ASSERT_TRUE(world.JoinRandom(a));
    world.Run(0.2);
    EXPECT_TRUE(world.Logged(0, "Players joined: 1"));
    EXPECT_TRUE(world.Logged(0, "Waiting for another player"));
    EXPECT_EQ(a.Status(), "Waiting for 1 more player");
    EXPECT_FALSE(a.BoardShown());
    EXPECT_FALSE(a.Shown("Choices")) << "the ways in are hidden while in a room";
    EXPECT_TRUE(a.Dice()->canRoll) << "the first member holds the die";
    EXPECT_TRUE(a.Shown("red(Clone)"));
    EXPECT_TRUE(a.Shown("MTT(Clone)"));

    b.Screen()->JoinRandomRoom();
    ASSERT_TRUE(world.RunUntil([&] { return a.BoardShown() && b.BoardShown(); }));
    world.Run(1.2);
    // The same expectations run on both devices, because each builds its own copy of the match and
    // they must agree on who is player 0 and who is player 1.
    for (Device* d : {&a, &b}) {
        EXPECT_EQ(d->Name(0), "Ann");
        EXPECT_EQ(d->Name(1), "Bob");
        EXPECT_NE(d->engine.Find("red(Clone)"), nullptr);
        EXPECT_NE(d->engine.Find("yellow(Clone)"), nullptr);
        EXPECT_NE(d->Gm()->multiplayerTurnTracker, nullptr);
        EXPECT_EQ(d->Gm()->currentPlayer, 0);
    }
    // Player ids start at 0 although member numbers start at 1. Player 0 is also the current
    // player, so only Ann's die may be rolled.
    EXPECT_EQ(a.Gm()->selfPlayerID, 0);
    EXPECT_EQ(b.Gm()->selfPlayerID, 1);
    EXPECT_TRUE(a.Dice()->canRoll);
    EXPECT_FALSE(b.Dice()->canRoll);
    EXPECT_EQ(a.Manager()->turnManager->Turn(), 1) << "the master client began the first turn";
    EXPECT_FALSE(a.Client().CurrentRoom()->open) << "the room is closed once its match begins";
    EXPECT_FALSE(a.Client().CurrentRoom()->visible);
    // Both timers show 30 on the tick after the room filled.
    ASSERT_TRUE(world.RunUntil([&] { return a.Timer() == "30 s" && b.Timer() == "30 s"; }, 6));
}

// With two of three seated, a full second passes before the boards are checked, so a match that
// started too early would have time to show itself. The status counts the places still empty: 3 -
// 2 = 1.
TEST(Connect, ThreePlayersBeginOnlyWhenTheThirdArrives) {
    World world;
    Device& a = world.Add({"Ann", 3});
    Device& b = world.Add({"Bob", 3});
    Device& c = world.Add({"Cid", 3});
    ASSERT_TRUE(world.JoinRandom(a));
    ASSERT_TRUE(world.JoinRandom(b));
    world.Run(1);
    EXPECT_FALSE(a.BoardShown());
    EXPECT_FALSE(b.BoardShown());
    EXPECT_EQ(b.Status(), "Waiting for 1 more player");
    c.Screen()->JoinRandomRoom();
    ASSERT_TRUE(world.RunUntil([&] { return a.BoardShown() && b.BoardShown() && c.BoardShown(); }));
    world.Run(1);
    for (Device* d : {&a, &b, &c}) {
        EXPECT_EQ(d->Name(0), "Ann");
        EXPECT_EQ(d->Name(1), "Bob");
        EXPECT_EQ(d->Name(2), "Cid");
    }
    EXPECT_NE(c.engine.Find("blue(Clone)"), nullptr);
}

TEST(Connect, PlayersWhoChooseARandomRoomInTheSameMomentStillMeet) {
    // Each finds no room and opens one; the lonely rooms must gather into one.
    // Over real sockets, where the service answers each link as its bytes
    // arrive, so every look for a room can come before any room is opened.
    for (int players : {2, 3, 4}) {
        SCOPED_TRACE(players);
        World world(net::test::TestBed::Kind::Socket);
        std::vector<Device*> all;
        // The pointers are kept while more devices are added, so this relies on Add returning
        // references that stay valid.
        for (int i = 0; i < players; ++i) all.push_back(&world.Add({"P" + std::to_string(i + 1), players}));
        // No time runs between these choices. Waiting for each device to be seated, as the other
        // tests do, would give the later ones a room to find and hide the case under test.
        for (Device* d : all) d->Screen()->JoinRandomRoom();
        ASSERT_TRUE(world.RunUntilEvery([](Device& d) { return d.BoardShown(); }, 30));
        // A set drops duplicates, so its size equals the number of players only if no two share a
        // member number. Which numbers they hold is not checked.
        std::set<int> members;
        for (Device* d : all) {
            EXPECT_EQ(d->Client().CurrentRoom()->name, all[0]->Client().CurrentRoom()->name);
            EXPECT_EQ(d->Client().CurrentRoom()->MemberCount(), players);
            members.insert(d->Client().LocalMemberNumber());
        }
        EXPECT_EQ(members.size(), static_cast<size_t>(players));
    }
}

TEST(Connect, ACreatedRoomShowsItsCodeAndOnlyThoseWithTheCodeGetIn) {
    World world;
    Device& a = world.Add({"Ann"});
    Device& stranger = world.Add({"Sam"});
    Device& b = world.Add({"Bob"});
    a.Screen()->CreateRoom();
    ASSERT_TRUE(world.RunUntil([&] { return a.Client().InRoom(); }));
    const std::string code = a.Client().CurrentRoom()->name;
    EXPECT_EQ(code.size(), 5u);
    EXPECT_EQ(a.Screen()->codeText->text, code);
    EXPECT_TRUE(a.Shown("RoomCode"));
    EXPECT_GE(a.Screen()->codeText->fontSize, 100) << "large enough to read aloud";
    a.Screen()->CopyRoomCode();
    EXPECT_EQ(a.engine.GetInput().ClipboardText(), code);

    // Random matchmaking does not seat a stranger in a room of a code.
    ASSERT_TRUE(world.JoinRandom(stranger));
    EXPECT_NE(stranger.Client().CurrentRoom()->name, code);

    // The code is typed with a leading space and its first letter in lower case, so ABCDE would go
    // in as " aBCDE" and must still find the room. If the code begins with a digit, only the space
    // is put to the test.
    b.JoinRoom(" " + std::string(1, static_cast<char>(std::tolower(code[0]))) + code.substr(1));
    ASSERT_TRUE(world.RunUntil([&] { return b.Client().InRoom(); }));
    EXPECT_EQ(b.Client().CurrentRoom()->name, code);
    ASSERT_TRUE(world.RunUntil([&] { return a.BoardShown() && b.BoardShown(); }));
}

TEST(Connect, JoiningAnUnknownCodeSaysSoAndOffersTheChoicesAgain) {
    World world;
    Device& open = world.Add({"Ann"});
    Device& b = world.Add({"Bob"});
    ASSERT_TRUE(world.JoinRandom(open));  // an open room that must not take Bob in
    b.JoinRoom("ZZZZZ");
    ASSERT_TRUE(world.RunUntil([&] { return b.Status() == "There is no room with the code ZZZZZ"; }));
    EXPECT_FALSE(b.Client().InRoom());
    EXPECT_TRUE(b.Shown("Choices"));
}

TEST(Connect, CreatingATakenCodeSaysSoAndOffersTheChoicesAgain) {
    World world;
    Device& a = world.Add({"Ann"});
    Device& b = world.Add({"Bob"});
    a.CreateRoom("TAKEN");
    ASSERT_TRUE(world.RunUntil([&] { return a.Client().InRoom(); }));
    // The lower-case spelling must clash with the existing room, and the message must name the
    // code in capitals.
    b.CreateRoom("taken");
    ASSERT_TRUE(world.RunUntil([&] { return b.Status() == "The code TAKEN is taken: try another"; }));
    EXPECT_TRUE(b.Shown("Choices"));
    // Still connected: the next choice goes straight on.
    ASSERT_TRUE(world.JoinRandom(b));
}

TEST(Connect, AFailedRejoinOfTheRememberedRoomGoesOnToRandomMatchmaking) {
    World world;
    Device& a = world.Add({"Ann"});
    Device& b = world.Add({"Bob"});
    // Writes the remembered room straight into the preferences, naming one that was never opened
    // in this world, so the rejoin has to fail.
    b.engine.Prefs().SetString(ConnectScene::PreviousRoomKey, "gone-room");
    ASSERT_TRUE(world.JoinRandom(a));
    ASSERT_TRUE(world.JoinRandom(b));
    EXPECT_TRUE(world.Logged(1, "ReJoining previous room: gone-room"));
    EXPECT_EQ(b.Client().CurrentRoom()->name, a.Client().CurrentRoom()->name);
    // The room actually joined must replace the stale name, or the next start would try gone-room
    // again.
    EXPECT_EQ(b.engine.Prefs().GetString(ConnectScene::PreviousRoomKey), a.Client().CurrentRoom()->name);
}

TEST(Connect, TheLogShowsAHashOfTheUserIdNeverTheIdItself) {
    World world;
    Device& a = world.Add({"Ann", 2, 0, "0123456789abcdef0123456789abcdef"});
    ASSERT_TRUE(world.JoinRandom(a));
    // Leaving and joining again puts a second connection into the log, so the search below covers
    // reconnecting too.
    a.Client().Disconnect();
    world.Run(0.2);
    ASSERT_TRUE(world.JoinRandom(a));
    const std::string id = "Ann0123456789abcdef0123456789abcdef";
    EXPECT_EQ(a.Client().UserId(), id);
    EXPECT_TRUE(world.Logged(0, "Nickname: Ann userID: " + ShortHash(id)));
    // The text searched for is only half of the id's long part, so a line showing a shortened id
    // fails as well.
    for (const std::string& line : world.Logs(0)) EXPECT_EQ(line.find("0123456789abcdef"), std::string::npos) << line;
}

TEST(Connect, TheVersionTextCarriesRuleSetPlayersRevisionAndBoard) {
    World world;
    Device& a = world.Add({"Ann", 3, 1});
    const std::string v = a.Screen()->VersionText();
    // The mode comes first and the size second: mode 1 with 3 players gives 13.
    EXPECT_EQ(v.substr(0, 2), "13");
    EXPECT_EQ(v, "13.r1." + VersionText::BoardHash(a.Gm()->snakes, a.Gm()->ladders));
    auto other = a.Gm()->snakes;
    // Moving the end of a single snake by one square must be enough to change the hash.
    other[0].destination += 1;
    EXPECT_NE(VersionText::BoardHash(other, a.Gm()->ladders), VersionText::BoardHash(a.Gm()->snakes, a.Gm()->ladders));
    // Out-of-range stored sizes are read as the match reads them.
    a.engine.Prefs().SetInt(PrefKeys::NumberOfPlayers, 9);
    // A stored 9 is read as 4, giving 14. The scene is not reloaded, so the text has to follow the
    // preference as it stands at the call.
    EXPECT_EQ(a.Screen()->VersionText().substr(0, 2), "14");
}

// The online match scene in an engine of its own, with no device around it.
ConnectScene* LoadOnlineMatch(engine::Engine& e) {
    // Callers set the play mode, and create the connection if they want one, before calling this,
    // so that the scene finds them when it starts.
    RegisterSampleScene(e);
    e.LoadScene("SampleScene");
    // Ticks of zero length let the scene come up without moving its clock. The game manager is
    // asked for only after them.
    e.Tick(0);
    e.Tick(0);
    return GameManager::Instance()->multiplayerManager->GetComponent<ConnectScene>();
}

// No RoomConnection is created for this engine, which is what the screen has to notice. The
// connect canvas must stay up so that the message can be seen.
TEST(Connect, WithoutAServiceTheScreenSaysOnlineIsNotSetUp) {
    engine::Engine e;
    e.Prefs().SetInt(PrefKeys::PlayMode, 2);
    ConnectScene* screen = LoadOnlineMatch(e);
    GameManager* gm = GameManager::Instance();
    EXPECT_EQ(screen->statusText->text, "Online play is not set up on this device");
    EXPECT_TRUE(gm->connectCanvas->ActiveSelf());
}

// A link that can never be made, as with no network or no server.
class UnreachableTransport : public net::ITransport {
public:
    // Goes straight to Closed without passing through Open, so the failure is there to be read as
    // soon as Connect returns.
    void Connect() override { state = State::Closed; }
    bool Send(std::string) override { return false; }
    void Service() override {}
    bool Receive(std::string&) override { return false; }
    void Close() override { state = State::Closed; }
    State GetState() const override { return state; }
    // Derived from the state: None until Connect or Close has been called, ConnectFailed
    // afterwards.
    CloseKind GetCloseKind() const override { return state == State::Closed ? CloseKind::ConnectFailed : CloseKind::None; }
    std::string CloseDetail() const override { return "unreachable"; }

private:
    State state = State::Idle;
};

// The link fails in the same way in both rounds. Only the offline check differs, so it alone must
// decide which message appears.
TEST(Connect, AFailedConnectSaysWhetherTheDeviceHasNoNetworkOrTheServerIsUnreachable) {
    for (bool offline : {true, false}) {
        engine::Engine e;
        e.Prefs().SetInt(PrefKeys::PlayMode, 2);
        // The factory makes a new transport for each call, since one that has closed never opens
        // again.
        RoomConnection connection(e, [] { return std::make_unique<UnreachableTransport>(); });
        connection.SetServerLabel("games.example");
        connection.SetOfflineCheck([offline] { return offline; });
        ConnectScene* screen = LoadOnlineMatch(e);
        screen->JoinRandomRoom();
        // Thirty ticks of a thirtieth of a second give the screen one second to notice the failure
        // and show it.
        for (int i = 0; i < 30; ++i) e.Tick(1.0 / 30);
        EXPECT_EQ(screen->statusText->text,
                  offline ? "No network connection: online play needs one (bots and pass-and-play work without)"
                          : "Could not reach the game server at games.example");
    }
}

}  // namespace
}  // namespace online::test
