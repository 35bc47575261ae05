// The room protocol end to end: several clients against one service, over
// the in-process link and over real sockets alike.
#include <gtest/gtest.h>

#include "net/Protocol.h"
#include "net/TurnManager.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

// Plays whole sessions through the client API: connect, create or join a room, exchange objects,
// calls, state or properties, drop or leave, and perhaps come back. The clients of a test share
// one bed, which holds the service and the clock that Advance moves. What one client does reaches
// another only by way of the service, so tests wait on the receiving side before they read its
// state. Numbers, objects and the master role are checked through events in each client's recorder
// and through its copy of the room. With several socket threads different senders have no common
// order, so a wait must name every event that a later step relies on.
class RoomScenario : public ::testing::TestWithParam<TestBed::Kind> {
protected:
    RoomScenario() : bed(GetParam()) {}

    // Four places are enough for the largest group used with these options. The time is in
    // milliseconds and says how long a dropped member's place is held.
    static RoomOptions WithTtl(int memberTtlMs) {
        RoomOptions o;
        o.maxMembers = 4;
        o.memberTtlMs = memberTtlMs;
        return o;
    }

    // Clients are locals of the test bodies, so they are destroyed before the bed they were built
    // on.
    TestBed bed;
};

TEST_P(RoomScenario, ClientsOfDifferentVersionsNeverSeeEachOthersRooms) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b, &c}));
    b.client.Disconnect();
    // Bob first connected with the same version as the others and now comes back as "03". From
    // here on only his version sets him apart.
    ASSERT_TRUE(ConnectAll(bed, {&b}, "03"));

    // No room exists yet, so a random join has to fail and must not create one.
    ASSERT_TRUE(a.client.JoinRandomRoom());
    ASSERT_TRUE(WaitUntil(bed, {&a}, [&] { return a.recorder.Has("randomFailed"); }));
    ASSERT_TRUE(Create(bed, a, ""));
    std::string roomName = a.client.CurrentRoom()->name;
    EXPECT_FALSE(roomName.empty()) << "the service names a room created without a name";

    // Bob tries all three ways to a room: at random, through the list and by its exact name.
    ASSERT_TRUE(b.client.JoinRandomRoom());
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("randomFailed"); }));
    ASSERT_TRUE(b.client.RequestRoomList());
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("rooms 0"); }));
    ASSERT_TRUE(b.client.JoinRoom(roomName));
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("joinFailed"); }));

    // Cid has Ann's version and gets in by the same random join that failed for Bob. The room was
    // open all along, so the version made the difference.
    ASSERT_TRUE(c.client.JoinRandomRoom());
    ASSERT_TRUE(WaitUntil(bed, {&c}, [&] { return c.client.InRoom(); }));
    EXPECT_EQ(c.client.CurrentRoom()->name, roomName);
}

TEST_P(RoomScenario, MembersAreNumberedInOrderOfArrivalAndTheFirstIsMaster) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b, &c}, "04"));
    ASSERT_TRUE(Create(bed, a, "room", WithTtl(0)));
    ASSERT_TRUE(Join(bed, b, "room"));
    ASSERT_TRUE(Join(bed, c, "room"));
    // Ann and Bob learn of Cid separately, so both have to be waited for before the counts below
    // are read.
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &c}, [&] { return a.recorder.Has("entered 3") && b.recorder.Has("entered 3"); }));

    EXPECT_EQ(a.client.LocalMemberNumber(), 1);
    EXPECT_EQ(b.client.LocalMemberNumber(), 2);
    EXPECT_EQ(c.client.LocalMemberNumber(), 3);
    EXPECT_TRUE(a.client.IsMasterClient());
    EXPECT_FALSE(c.client.IsMasterClient());
    EXPECT_EQ(c.client.CurrentRoom()->MemberCount(), 3);
    ASSERT_NE(c.client.FindMember(1), nullptr);
    EXPECT_EQ(c.client.FindMember(1)->nickname, "Ann");
    EXPECT_TRUE(c.client.FindMember(1)->userId.empty()) << "user ids are not published by default";
    // The bare word counts "entered 2" and "entered 3" together. Ann gets no such event for
    // herself.
    EXPECT_EQ(a.recorder.Count("entered"), 2);

    // A member gone for good frees its number for nobody: the next is 4.
    b.client.LeaveRoom();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("gone 2") && b.recorder.Has("left"); }));
    TestClient d(bed, "Dee", "dee");
    ASSERT_TRUE(ConnectAll(bed, {&d}, "04"));
    ASSERT_TRUE(Join(bed, d, "room"));
    EXPECT_EQ(d.client.LocalMemberNumber(), 4);
}

TEST_P(RoomScenario, ADroppedMemberRejoiningWithinItsTimeToLiveKeepsItsNumberAndLaterIsRefused) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
    ASSERT_TRUE(Create(bed, a, "ttl", WithTtl(20000)));
    ASSERT_TRUE(Join(bed, b, "ttl"));
    ASSERT_EQ(b.client.LocalMemberNumber(), 2);

    b.Drop();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("inactive 2"); }));
    EXPECT_EQ(b.recorder.cause, DisconnectCause::Value::ConnectionLost);
    EXPECT_EQ(a.client.CurrentRoom()->MemberCount(), 2) << "an inactive member keeps its place";

    // 19000 of the 20000 ms pass, so the place is still held, with one second to spare.
    bed.Advance(19000);
    ASSERT_TRUE(b.client.ReconnectAndRejoin());
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.client.InRoom() && a.recorder.Has("active 2"); }));
    EXPECT_EQ(b.client.LocalMemberNumber(), 2);

    b.Drop();
    // The first drop left an "inactive 2" in the recorder, so the second is recognised by the
    // count.
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Count("inactive 2") == 2; }));
    // One millisecond past the time-to-live.
    bed.Advance(20001);
    // Connecting and rejoining are separate steps here, to show that the service still accepts the
    // client and refuses only the place.
    ASSERT_TRUE(ConnectAll(bed, {&b}));
    ASSERT_TRUE(b.client.RejoinRoom("ttl"));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.Has("joinFailed"); }));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("gone 2"); }));
    EXPECT_EQ(a.client.CurrentRoom()->MemberCount(), 1);
}

TEST_P(RoomScenario, LateJoinersSeeCreatedObjectsAndLeavingForGoodRemovesThem) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b, &c}));
    ASSERT_TRUE(Create(bed, a, "objects", WithTtl(20000)));
    // Instantiate returns the id at once, before the service or anyone else has seen the object.
    int tracker = a.client.Instantiate("MTT", {0.1, -0.036, -3});
    int token = a.client.Instantiate("red", {-0.1, -0.236, -3});
    // Each member numbers its objects from its own block, member 1 from 1 * ViewsPerMember + 1.
    // Two members can therefore create objects at the same moment without agreeing on ids.
    EXPECT_EQ(tracker, 1 * Protocol::ViewsPerMember + 1);
    EXPECT_TRUE(a.recorder.Has("created " + std::to_string(token) + " red")) << "the creator's copy exists at once";
    ASSERT_TRUE(Join(bed, b, "objects"));
    int yellow = b.client.Instantiate("yellow", {0.1, -0.036, -3});
    // With several socket threads, Ann's two creations and Bob's run on
    // different threads: wait until each has reached the other, so all three
    // are in the room before Cid joins.
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] {
        return a.recorder.Has("created " + std::to_string(yellow) + " yellow") && b.client.FindObject(tracker) &&
               b.client.FindObject(token);
    }));

    ASSERT_TRUE(Join(bed, c, "objects"));
    // Read right after the join with no further wait: the objects already in the room must be
    // there once Join returns.
    ASSERT_EQ(c.client.Objects().size(), 3u);
    const NetObject* red = c.client.FindObject(token);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->owner, 1);
    EXPECT_EQ(red->templateName, "red");
    EXPECT_DOUBLE_EQ(red->position.y, -0.236);
    EXPECT_TRUE(c.recorder.Has("created " + std::to_string(yellow) + " yellow"));

    // A drop keeps the objects; leaving for good takes them away everywhere.
    a.Drop();
    ASSERT_TRUE(WaitUntil(bed, {&b, &c}, [&] { return c.recorder.Has("inactive 1"); }));
    EXPECT_EQ(c.client.Objects().size(), 3u);
    // Ann's time-to-live runs out, which counts as leaving for good.
    bed.Advance(20001);
    ASSERT_TRUE(WaitUntil(bed, {&b, &c}, [&] { return b.recorder.Has("gone 1") && c.recorder.Has("gone 1"); }));
    // Three objects less Ann's two leaves Bob's yellow one.
    EXPECT_EQ(c.client.Objects().size(), 1u);
    EXPECT_TRUE(c.recorder.Has("destroyed " + std::to_string(token)));
    EXPECT_TRUE(b.recorder.Has("destroyed " + std::to_string(tracker)));
    EXPECT_NE(b.client.FindObject(yellow), nullptr);
}

TEST_P(RoomScenario, ARejoiningMemberGetsItsOwnObjectsBackAndAnInstantiateAddsNewOnes) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
    ASSERT_TRUE(Create(bed, a, "again", WithTtl(20000)));
    ASSERT_TRUE(Join(bed, b, "again"));
    int first = b.client.Instantiate("yellow", {0.1, -0.036, -3});
    // Ann must have the object before Bob drops. Otherwise his creation might never have reached
    // the room.
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.client.FindObject(first) != nullptr; }));

    b.Drop();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("inactive 2"); }));
    ASSERT_TRUE(b.client.ReconnectAndRejoin());
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.client.InRoom(); }));
    ASSERT_NE(b.client.FindObject(first), nullptr);
    EXPECT_EQ(b.client.FindObject(first)->owner, 2);
    EXPECT_FALSE(b.recorder.Has("destroyed " + std::to_string(first))) << "the device still shows it: no churn";
    // The object comes back with the rejoin, but the client knows it already and must not report
    // it as created a second time.
    EXPECT_EQ(b.recorder.Count("created " + std::to_string(first)), 1);

    int second = b.client.Instantiate("yellow", {0.1, -0.036, -3});
    // Numbering has to go on after a reconnect. Starting the block again would give the new object
    // the id of the one that is still there.
    EXPECT_NE(second, first);
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.client.FindObject(second) != nullptr; }));
    EXPECT_NE(a.client.FindObject(first), nullptr);
    EXPECT_EQ(a.client.Objects().size(), 2u);
}

TEST_P(RoomScenario, TheMasterRoleMovesToTheLowestActiveMemberWhenTheMasterLeavesOrDrops) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b, &c}));
    ASSERT_TRUE(Create(bed, a, "masters", WithTtl(20000)));
    ASSERT_TRUE(Join(bed, b, "masters"));
    ASSERT_TRUE(Join(bed, c, "masters"));

    a.Drop();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &c}, [&] {
        // Ann's own client must have noticed the loss too, since it is about to be told to
        // reconnect.
        return b.recorder.Has("master 2") && c.recorder.Has("master 2") && !a.client.IsConnected();
    }));
    EXPECT_TRUE(b.client.IsMasterClient());
    ASSERT_TRUE(a.client.ReconnectAndRejoin());
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &c}, [&] { return a.client.InRoom() && c.recorder.Has("active 1"); }));
    EXPECT_FALSE(a.client.IsMasterClient()) << "a member coming back does not take the role back";
    // She learns from the rejoin that member 2 now holds the role, although her number is lower.
    EXPECT_EQ(a.client.CurrentRoom()->masterNumber, 2);

    // Members 1 and 3 are left active, so the role goes to 1. Ann gets it by the lowest number,
    // not because she had it before.
    b.client.LeaveRoom();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &c}, [&] { return a.recorder.Has("master 1") && c.recorder.Has("master 1"); }));
    EXPECT_TRUE(a.client.IsMasterClient());
}

TEST_P(RoomScenario, RemoteCallsRunAtOnceForTheSenderAndArriveInTheSendersOrder) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
    ASSERT_TRUE(Create(bed, a, "calls"));
    ASSERT_TRUE(Join(bed, b, "calls"));
    const int view = 1;  // a view of the scene, on every device
    // The recorder is the target of the view, so each call that runs on a device is logged as
    // sender, method and arguments.
    a.client.RegisterView(view, &a.recorder);
    b.client.RegisterView(view, &b.recorder);

    ASSERT_TRUE(a.client.Rpc(view, "StopAllDice", {4}));
    ASSERT_EQ(a.recorder.rpcs.size(), 1u) << "the sender's copy ran inside the call";
    EXPECT_EQ(a.recorder.rpcs[0], "1:StopAllDice:4,");
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.rpcs.size() == 1u; }));
    for (int i = 0; i < 40; ++i) {
        a.client.Rpc(view, "Step", {i, "a"});
        b.client.Rpc(view, "Step", {i, "b"});
    }
    // Each side ends with 81 entries: the first call, 40 steps of its own that ran locally and 40
    // from the other member.
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.rpcs.size() == 81u && a.recorder.rpcs.size() == 81u; }));
    EXPECT_EQ(b.recorder.rpcs[0], "1:StopAllDice:4,");
    // Order is promised per sender only, and the two streams may mix in any way. Each counter
    // therefore moves on only at a line from its own sender.
    int nextFromA = 0, nextFromB = 0;
    for (const std::string& r : b.recorder.rpcs) {
        if (r.rfind("1:Step:", 0) == 0) EXPECT_EQ(r, "1:Step:" + std::to_string(nextFromA++) + ",\"a\",");
        if (r.rfind("2:Step:", 0) == 0) EXPECT_EQ(r, "2:Step:" + std::to_string(nextFromB++) + ",\"b\",");
    }
    // Without these totals the loop would also pass if lines were absent at the end.
    EXPECT_EQ(nextFromA, 40);
    EXPECT_EQ(nextFromB, 40);

    // Calls are not kept for later joiners.
    TestClient c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&c}));
    // Registered before the join, so a call replayed to a new member would be logged.
    c.client.RegisterView(view, &c.recorder);
    ASSERT_TRUE(Join(bed, c, "calls"));
    // If older calls were kept, they would show up beside this one. A single entry shows that none
    // were.
    a.client.Rpc(view, "Marker", {});
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &c}, [&] { return !c.recorder.rpcs.empty(); }));
    EXPECT_EQ(c.recorder.rpcs.size(), 1u);
    EXPECT_EQ(c.recorder.rpcs[0], "1:Marker:");
}

// A token that writes its square in every state exchange.
struct SquareWriter : INetworkView {
    int square = 0;
    // Adds one value per exchange. On the reading side it is logged behind the writer's number, so
    // square 10 from member 1 becomes "1:10,".
    void OnWriteState(NetValues& values) override { values.push_back(NetValue(square)); }
};

TEST_P(RoomScenario, TheOwnerWritesAnObjectsStateAtTheClientsRateAndTheOthersReadIt) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
    ASSERT_TRUE(Create(bed, a, "state"));
    ASSERT_TRUE(Join(bed, b, "state"));
    SquareWriter writer;
    int token = a.client.Instantiate("red", {});
    a.client.RegisterView(token, &writer);
    // Bob can read state for the object only once it exists on his side.
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.client.FindObject(token) != nullptr; }));
    b.client.RegisterView(token, &b.recorder);
    EXPECT_TRUE(a.client.IsWriter(token));
    EXPECT_FALSE(b.client.IsWriter(token));
    // Ten exchanges a second means one is due every 100 ms, the step by which the loop moves the
    // clock.
    a.client.SetSendRate(10);

    // One simulated second at 10 exchanges a second, the square moving on.
    for (int step = 0; step < 10; ++step) {
        // Set before the clock moves, so the exchange of this step carries the new square: 1 in
        // the first step, 10 in the last.
        writer.square = step + 1;
        bed.Advance(100);
        a.client.Service();
    }
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.states.size() >= 10u; }));
    // Ten steps give ten exchanges. One more is tolerated, but a client that wrote on every
    // service call regardless of the rate would not be caught by this bound alone.
    EXPECT_LE(b.recorder.states.size(), 11u);
    EXPECT_EQ(b.recorder.states.back(), "1:10,");
}

TEST_P(RoomScenario, RoomPropertiesAreSharedWithLaterMembersAndCompareAndSetRefusesStaleWrites) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b, &c}));
    ASSERT_TRUE(Create(bed, a, "props"));
    ASSERT_TRUE(Join(bed, b, "props"));

    a.client.SetRoomProperties({{"k", 1}});
    EXPECT_EQ(a.client.CurrentRoom()->properties.at("k"), NetValue(1)) << "applied at once for the writer";
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] {
        auto& p = b.client.CurrentRoom()->properties;
        // The key is looked for first because at() throws when it is absent.
        return p.count("k") && p.at("k") == NetValue(1);
    }));
    // The second argument holds the values the writer expects to find. Here k is still 1, so the
    // write to 2 goes through.
    a.client.SetRoomProperties({{"k", 2}}, {{"k", 1}});
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.client.CurrentRoom()->properties.at("k") == NetValue(2); }));

    // b writes against a value that is no longer there: refused, and b's
    // copy goes back to the room's value.
    b.client.SetRoomProperties({{"k", 3}}, {{"k", 1}});
    // Checked with no wait in between, to see Bob's early local write before the refusal is
    // handled.
    EXPECT_EQ(b.client.CurrentRoom()->properties.at("k"), NetValue(3));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.Has("propsFailed"); }));
    EXPECT_EQ(b.client.CurrentRoom()->properties.at("k"), NetValue(2));

    // Cid gets the room's own values on joining, so this shows that the refused 3 was never
    // stored.
    ASSERT_TRUE(Join(bed, c, "props"));
    EXPECT_EQ(c.client.CurrentRoom()->properties.at("k"), NetValue(2));
    EXPECT_EQ(a.client.CurrentRoom()->properties.at("k"), NetValue(2));
}

struct TurnLog : ITurnListener {
    std::vector<std::string> lines;
    void OnTurnBegins(int turn) override { lines.push_back("begins " + std::to_string(turn)); }
    void OnTurnCompleted(int turn) override { lines.push_back("completed " + std::to_string(turn)); }
    // The line names only the member, so moves can be counted per member but not per turn.
    void OnPlayerMove(const RoomMember& m, int turn, const NetValues& move) override {
        lines.push_back("move " + std::to_string(m.number));
    }
    void OnPlayerFinished(const RoomMember& m, int turn, const NetValues& move) override {
        // Member first, then turn: "finished 1 1" is member 1 finishing turn 1.
        lines.push_back("finished " + std::to_string(m.number) + " " + std::to_string(turn));
    }
    void OnTurnTimeEnds(int turn) override { lines.push_back("timeEnds " + std::to_string(turn)); }
    // Compares whole lines, so "begins 1" does not match "begins 10". The clients' recorders, in
    // contrast, also count by a leading word.
    int Count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
};

TEST_P(RoomScenario, TheTurnManagerSharesTheCounterStartTimeMovesAndCompletion) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b, &c}));
    ASSERT_TRUE(Create(bed, a, "turns"));
    ASSERT_TRUE(Join(bed, b, "turns"));
    TurnManager ta(a.client), tb(b.client);
    TurnLog la, lb;
    ta.SetListener(&la);
    tb.SetListener(&lb);
    // Given in seconds, matching the 5000 ms by which the clock moves further down. Each manager
    // gets the value itself.
    ta.SetTurnDuration(5);
    tb.SetTurnDuration(5);
    EXPECT_EQ(tb.Turn(), 0) << "0 until a turn first begins";

    ASSERT_TRUE(ta.BeginTurn());
    // The caller's own counter rises at once, while Bob's has to be waited for.
    EXPECT_EQ(ta.Turn(), 1);
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return tb.Turn() == 1; }));
    EXPECT_EQ(lb.Count("begins 1"), 1);
    EXPECT_EQ(tb.TurnStartTime(), ta.TurnStartTime());
    EXPECT_EQ(a.client.ServerTime(), b.client.ServerTime()) << "one clock for the whole room";

    // Bob's first move is not final, so it logs "move 2" and leaves the turn open. Ann then
    // finishes, and Bob's second move, sent with true, is the one that completes the turn for
    // both.
    ASSERT_TRUE(tb.SendMove({2}, false));
    ASSERT_TRUE(ta.SendMove({3}, true));
    EXPECT_EQ(la.Count("finished 1 1"), 1) << "the sender hears its own move at once";
    ASSERT_TRUE(tb.SendMove({2}, true));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return la.Count("completed 1") == 1 && lb.Count("completed 1") == 1; }));
    EXPECT_EQ(la.Count("move 2"), 1);

    // The turn has already been completed, yet its time still runs out and is reported, once on
    // each side.
    bed.Advance(5000);
    Settle(bed, {&a, &b});
    EXPECT_EQ(la.Count("timeEnds 1"), 1);
    EXPECT_EQ(lb.Count("timeEnds 1"), 1);

    // Two begins in one frame raise the counter twice, in order.
    ta.BeginTurn();
    // This call must build on the counter the first one has just raised: 1, 2, 3. Working from the
    // value Bob last saw would give 2 twice.
    ta.BeginTurn();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return tb.Turn() == 3; }));
    EXPECT_EQ(ta.Turn(), 3);

    ASSERT_TRUE(Join(bed, c, "turns"));
    // Cid was not there for any begin, so the counter has to come from what her client received on
    // joining.
    TurnManager tc(c.client);
    EXPECT_EQ(tc.Turn(), 3) << "a later member reads the counter";
}

TEST_P(RoomScenario, RandomMatchmakingSkipsClosedHiddenAndFullRoomsAndTakesTheOldestOpenOne) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), c(bed, "Cid", "cid"), d(bed, "Dee", "dee"), e(bed, "Eve", "eve");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b, &c, &d, &e}, "13"));
    RoomOptions full;
    // With a single place the creator alone fills the room.
    full.maxMembers = 1;
    ASSERT_TRUE(Create(bed, a, "full", full));
    RoomOptions hidden;
    hidden.visible = false;
    ASSERT_TRUE(Create(bed, b, "hidden", hidden));
    ASSERT_TRUE(Create(bed, c, "closing"));
    c.client.SetRoomOpen(false);
    ASSERT_TRUE(Create(bed, d, "open"));
    // Closing the room must have reached the service before Eve asks for a random one, as her
    // request travels on another link.
    Settle(bed, {&a, &b, &c, &d});

    ASSERT_TRUE(e.client.JoinRandomRoom());
    ASSERT_TRUE(WaitUntil(bed, {&e}, [&] { return e.client.InRoom(); }));
    // The three unsuitable rooms were all created earlier. Landing in the last one shows that each
    // of them was passed over.
    EXPECT_EQ(e.client.CurrentRoom()->name, "open");

    TestClient f(bed, "Fay", "fay");
    ASSERT_TRUE(ConnectAll(bed, {&f}, "13"));
    ASSERT_TRUE(f.client.JoinRoom("closing"));
    ASSERT_TRUE(WaitUntil(bed, {&f}, [&] { return f.recorder.Has("joinFailed"); }));
    ASSERT_TRUE(f.client.JoinRoom("full"));
    // The earlier refusal is still recorded, so the second is recognised by the count.
    ASSERT_TRUE(WaitUntil(bed, {&f}, [&] { return f.recorder.Count("joinFailed") == 2; }));
    // The name is in use by Dee's room, and a create does not turn into a join.
    ASSERT_TRUE(f.client.CreateRoom("open", {}));
    ASSERT_TRUE(WaitUntil(bed, {&f}, [&] { return f.recorder.Has("createFailed"); }));
    ASSERT_TRUE(f.client.JoinRoom("hidden"));
    ASSERT_TRUE(WaitUntil(bed, {&f}, [&] { return f.client.InRoom(); })) << "a hidden room is joined by its name";

    ASSERT_TRUE(f.client.RequestRoomList());
    ASSERT_TRUE(WaitUntil(bed, {&f}, [&] { return f.recorder.Count("rooms") == 1; }));
    // The three are "full", "closing" and "open". Rooms that cannot be entered are still listed,
    // and only the hidden one is left out.
    EXPECT_EQ(f.client.RoomList().size(), 3u) << "the hidden room is not listed";
}

TEST_P(RoomScenario, AnEmptyRoomIsKeptForItsEmptyRoomTimeToLive) {
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
    RoomOptions options;
    options.emptyRoomTtlMs = 5000;
    ASSERT_TRUE(Create(bed, a, "kept", options));
    a.client.SetRoomProperties({{"turn", 4}});
    a.client.LeaveRoom();
    // The first "ready" came with the connection. The second shows that Ann is back outside the
    // room and can ask for another.
    ASSERT_TRUE(WaitUntil(bed, {&a}, [&] { return a.recorder.Has("left") && a.recorder.Count("ready") == 2; }));
    // 4000 of the 5000 ms pass, so the empty room must still be there.
    bed.Advance(4000);
    Settle(bed, {&a, &b});
    ASSERT_TRUE(Join(bed, b, "kept"));
    // Ann was number 1 and has left for good. Numbering goes on even though the room stood empty
    // in between.
    EXPECT_EQ(b.client.LocalMemberNumber(), 2);
    EXPECT_EQ(b.client.CurrentRoom()->properties.at("turn"), NetValue(4));
    // The room is empty once more and gets its full time again, so the next step goes one
    // millisecond past 5000.
    b.client.LeaveRoom();
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("left"); }));
    bed.Advance(5001);
    Settle(bed, {&a, &b});
    // Calls the client directly, since the join is meant to fail.
    ASSERT_TRUE(a.client.JoinRoom("kept"));
    ASSERT_TRUE(WaitUntil(bed, {&a}, [&] { return a.recorder.Has("joinFailed"); }));
}

TEST_P(RoomScenario, DisconnectingIsReportedAsTheClientsOwnDoing) {
    TestClient a(bed, "Ann", "ann");
    ASSERT_TRUE(ConnectAll(bed, {&a}));
    a.client.Disconnect();
    // The state changes inside the call, before any message is exchanged.
    EXPECT_EQ(a.client.GetState(), RoomClient::State::Disconnected);
    // Gives a second report, such as one from the link closing, the chance to appear before the
    // count is checked.
    Settle(bed, {&a});
    EXPECT_EQ(a.recorder.Count("disconnected"), 1);
    EXPECT_EQ(a.recorder.cause, DisconnectCause::Value::DisconnectByClient);
    EXPECT_EQ(DisconnectCause::Name(a.recorder.cause), "DisconnectByClient");
}

// Unlike the abuse suite, this one also runs with several socket threads.
INSTANTIATE_TEST_SUITE_P(Links, RoomScenario, ::testing::Values(TestBed::Kind::Loopback, TestBed::Kind::Socket,
                                                                  TestBed::Kind::SocketThreads),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace net::test
