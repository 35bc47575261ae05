// What one person with a script can try against other players' rooms:
// taking a member's place by its user id, guessing ids and secrets, and
// filling the room table. Each is refused or bounded; honest clients keep
// their places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "net/Protocol.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

// Sends hand-written JSON over raw links next to two honest clients, Ann and Bob, so the server
// meets requests that a regular client would not make. Most tests start from StartRoom, which
// leaves Ann as member 1 and Bob as member 2, then send a request, wait for the reply or event,
// and only then read state. The server's limits are set low, so a few messages reach them, and
// lifetimes and budgets are tested by moving the bed's clock with Advance instead of sleeping. The
// whole suite runs once per link kind listed at the end.
RoomServer::Limits AbuseLimits() {
    // The tests lean on how these values relate. Two values of 1000 characters plus their keys
    // exceed 2000 bytes, while two of 900 fit. With two rooms per connection, five per address
    // takes at least three links. Designated initializers must keep the order in which the members
    // are declared.
    return {.maxRoomPropertyBytes = 2000,
            .lonelyRoomTtlMs = 15000,
            .maxRoomsPerConnection = 2,
            .maxRoomsPerAddress = 5,
            .failedRejoinRatePerAddress = 1,
            .failedRejoinBurstPerAddress = 4};
}

// GoogleTest builds a new fixture for every test, so each starts with its own server and unspent
// budgets.
class RoomAbuse : public ::testing::TestWithParam<TestBed::Kind> {
protected:
    RoomAbuse() : bed(GetParam(), AbuseLimits()), a(bed, "Ann", "ann"), b(bed, "Bob", "bob") {}

    // a creates "play" with a member time-to-live, b joins as member 2.
    void StartRoom(bool publishUserId = true) {
        // The ASSERT_ macros return from the function they stand in, which is why this helper has
        // to be void.
        ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
        RoomOptions options;
        options.maxMembers = 4;
        options.memberTtlMs = 20000;
        options.publishUserId = publishUserId;
        ASSERT_TRUE(Create(bed, a, "play", options));
        ASSERT_TRUE(Join(bed, b, "play"));
        // Bob being in the room does not mean Ann has heard of it yet. Waiting here lets the tests
        // treat Ann's view of member 2 as settled.
        ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("entered 2"); }));
        ASSERT_EQ(b.client.LocalMemberNumber(), 2);
    }
    // Looks through the messages the link holds, so an older reply of the same kind would satisfy
    // it at once. Clear the link's messages before repeating a request.
    bool WaitFor(RawLink& link, const std::string& op, const std::string& code = "") {
        return WaitUntil(bed, {&a, &b}, [&] { return link.Find(op, code) != nullptr; }, {&link});
    }
    std::size_t Rooms() {
        std::size_t n = 0;
        // The count comes back through a captured reference, so this relies on the callback having
        // run by the time OnServer returns.
        bed.OnServer([&](RoomServer& s) { n = s.RoomCount(); });
        return n;
    }
    static std::string Rejoin(const std::string& room, const std::string& secret) {
        // Built by the JSON library, so quotes in a name or secret would be escaped and the
        // message stays well formed.
        return nlohmann::json{{"op", "rejoin"}, {"name", room}, {"secret", secret}}.dump();
    }

    TestBed bed;
    TestClient a, b;
};

TEST_P(RoomAbuse, TakingAPlaceByUserIdNeedsTheSecretGivenToThatMemberAlone) {
    StartRoom();
    const std::string secret = b.client.RejoinSecret();
    ASSERT_GE(secret.size(), 32u) << "joined gives every member a secret";
    EXPECT_EQ(b.client.RejoinSecretRoom(), "play");
    EXPECT_NE(secret, a.client.RejoinSecret());

    // Mallory read "bob" from the published member list and says hello as him.
    RawLink mallory(bed);
    mallory.Hello("02", "bob", "Bob");
    mallory.Send(R"({"op":"rejoin","name":"play"})");
    ASSERT_TRUE(WaitFor(mallory, "error", "joinFailed"));
    // Without this the first refusal would still be found and the next wait would prove nothing.
    mallory.messages.clear();
    // The wrong secret has the length of the real one, so the refusal cannot be put down to its
    // size.
    mallory.Send(Rejoin("play", std::string(secret.size(), '0')));
    ASSERT_TRUE(WaitFor(mallory, "error", "joinFailed"));
    // The next checks are about events that must not happen, so pending traffic gets its chance
    // first.
    Settle(bed, {&a, &b}, {&mallory});
    EXPECT_TRUE(b.client.InRoom()) << "bob keeps his link";
    EXPECT_FALSE(b.recorder.Has("disconnected Replaced"));
    EXPECT_FALSE(a.recorder.Has("active 2"));

    // A join by name without the secret is a new member, not bob's place.
    mallory.messages.clear();
    mallory.Send(R"({"op":"join","name":"play"})");
    ASSERT_TRUE(WaitFor(mallory, "joined"));
    const nlohmann::json& joined = *mallory.Find("joined");
    EXPECT_EQ(joined.value("self", 0), 3);
    // The fallback is the opposite of the expected value, so a reply without the field fails here.
    // The check on Bob's own device below uses false for the same reason.
    EXPECT_FALSE(joined.value("rejoined", true));
    // Searching the whole reply as text finds a leaked secret under whatever field it sits.
    std::string dump = joined.dump();
    EXPECT_EQ(dump.find(secret), std::string::npos) << "no member sees another's secret";
    EXPECT_EQ(dump.find(a.client.RejoinSecret()), std::string::npos);
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("entered 3"); }, {&mallory}));
    EXPECT_EQ(a.client.CurrentRoom()->masterNumber, 1);

    // Bob's own device, over a new link with the secret, takes the place
    // back; the old link is presumed dead and told so.
    RawLink device(bed);
    device.Hello("02", "bob", "Bob");
    // Bob's first link has not been dropped, so this also covers a rejoin while the server still
    // holds the old connection. At most two of the four failed tries are spent by now, so the
    // budget does not stand in the way.
    device.Send(Rejoin("play", secret));
    ASSERT_TRUE(WaitFor(device, "joined"));
    EXPECT_EQ(device.Find("joined")->value("self", 0), 2);
    EXPECT_TRUE(device.Find("joined")->value("rejoined", false));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.Has("disconnected Replaced"); }, {&device}));
}

TEST_P(RoomAbuse, AClosedOrFullRoomLetsNobodyInByAUserId) {
    StartRoom();
    ASSERT_TRUE(a.client.SetRoomOpen(false));
    // Ann's change and Mallory's join travel over different links, which have no order between
    // them. The room has to be closed before the join is sent.
    Settle(bed, {&a, &b});
    RawLink mallory(bed);
    // The id belongs to a member who is present. A server that matched places by user id would
    // either let this link in or push Bob out, and the checks below cover both.
    mallory.Hello("02", "bob", "Bob");
    mallory.Send(R"({"op":"join","name":"play"})");
    ASSERT_TRUE(WaitFor(mallory, "error", "joinFailed"));
    Settle(bed, {&a, &b}, {&mallory});
    EXPECT_EQ(a.client.CurrentRoom()->MemberCount(), 2);
    EXPECT_TRUE(b.client.InRoom());
}

TEST_P(RoomAbuse, GuessesAtASecretAreLimitedPerAddressEvenWhenOneIsRight) {
    StartRoom();
    const std::string secret = b.client.RejoinSecret();
    // With a member time-to-live of 20000 ms the place stays reserved as inactive, so there is
    // something to guess at.
    b.Drop();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("inactive 2"); }));

    // Guesses from several links of one address share one budget.
    RawLink first(bed), second(bed);
    first.Hello("02", "bob");
    second.Hello("02", "bob");
    for (int i = 0; i < AbuseLimits().failedRejoinBurstPerAddress; ++i) {
        // Guesses 0 and 2 go over the first link, 1 and 3 over the second. Neither link sends more
        // than two, so only a count kept per address reaches four.
        RawLink& link = i % 2 ? second : first;
        link.messages.clear();
        link.Send(Rejoin("play", "guess" + std::to_string(i)));
        ASSERT_TRUE(WaitFor(link, "error", "joinFailed")) << i;
    }
    // The budget is spent: even the right secret is refused unread.
    first.messages.clear();
    first.Send(Rejoin("play", secret));
    ASSERT_TRUE(WaitFor(first, "error", "joinFailed"));
    // A wrong secret and a spent budget give the same error code. The message text is what tells
    // them apart.
    EXPECT_NE(first.Find("error")->value("message", "").find("too many"), std::string::npos);
    EXPECT_FALSE(a.recorder.Has("active 2"));

    // A second later one try is allowed again.
    bed.Advance(1000);
    first.messages.clear();
    first.Send(Rejoin("play", secret));
    ASSERT_TRUE(WaitFor(first, "joined"));
    EXPECT_EQ(first.Find("joined")->value("self", 0), 2);
    ASSERT_TRUE(WaitUntil(bed, {&a}, [&] { return a.recorder.Has("active 2"); }, {&first}));
}

TEST_P(RoomAbuse, NewConnectionsFromOneAddressAreLimited) {
    // A bed of its own, because the shared limits do not set the connection rate or burst.
    TestBed small(GetParam(), {.connectionRatePerAddress = 1, .connectionBurstPerAddress = 3});
    std::vector<std::unique_ptr<RawLink>> links;
    for (int i = 0; i < 3; ++i) {
        links.push_back(std::make_unique<RawLink>(small));
        links.back()->Hello("02", "u" + std::to_string(i));
    }
    auto welcomed = [&](RawLink& l) {
        // Waits for either outcome, so a refused link ends the wait early, then reports whether it
        // was the welcome that came.
        return WaitUntil(small, {}, [&] { return l.Find("welcome") || l.Closed(); }, {&l}) && l.Find("welcome");
    };
    for (auto& l : links) EXPECT_TRUE(welcomed(*l));
    RawLink refused(small);
    refused.Hello("02", "u3");
    ASSERT_TRUE(WaitUntil(small, {}, [&] { return refused.Closed(); }, {&refused}));
    EXPECT_EQ(refused.Find("welcome"), nullptr);
    // The reason for the refusal is checked on the socket link only. On the loopback link the test
    // asks just for the close.
    if (GetParam() == TestBed::Kind::Socket) {
        EXPECT_NE(refused.Find("bye", "tooManyConnections"), nullptr);
    }

    // One second at a rate of one per second makes room for a single further connection.
    small.Advance(1000);
    RawLink later(small);
    later.Hello("02", "u4");
    EXPECT_TRUE(welcomed(later));
    for (auto& l : links) EXPECT_FALSE(l->Closed()) << "links already open stay";
}

TEST_P(RoomAbuse, AClientWithoutAUserIdKeepsTheOneItWasGivenAndGetsBackIn) {
    // Only constructed here. It connects and joins after StartRoom, which is why it becomes member
    // 3.
    TestClient anon(bed, "Nan", "");
    StartRoom(false);
    ASSERT_TRUE(ConnectAll(bed, {&anon}));
    const std::string given = anon.client.UserId();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(given.rfind("anonymous-", 0), 0u) << given;
    // The prefix "anonymous-" is 10 characters long. What follows should be at least 32 hex
    // digits, that is 128 bits.
    std::string tail = given.substr(10);
    EXPECT_GE(tail.size(), 32u);
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); }));
    ASSERT_TRUE(anon.client.JoinRoom("play"));
    ASSERT_TRUE(WaitUntil(bed, {&a, &anon}, [&] { return anon.client.InRoom() && a.recorder.Has("entered 3"); }));

    for (int round = 1; round <= 2; ++round) {
        anon.Drop();
        // The recorder keeps events from earlier rounds, so the count has to equal the round. A
        // plain Has would already be true in round 2.
        ASSERT_TRUE(WaitUntil(bed, {&a, &anon}, [&] { return a.recorder.Count("inactive 3") == round; }));
        ASSERT_TRUE(anon.client.ReconnectAndRejoin());
        ASSERT_TRUE(WaitUntil(bed, {&a, &anon}, [&] { return anon.client.InRoom() && a.recorder.Count("active 3") == round; }))
            << "reconnect " << round;
        EXPECT_EQ(anon.client.LocalMemberNumber(), 3);
        EXPECT_EQ(anon.client.UserId(), given);
    }

    // After a restart the game gives back what it stored: a new client with
    // the id, the room and the secret takes the place again.
    std::string secret = anon.client.RejoinSecret();
    anon.Drop();
    // Two drops in the loop and this one make three.
    ASSERT_TRUE(WaitUntil(bed, {&a, &anon}, [&] { return a.recorder.Count("inactive 3") == 3; }));
    TestClient restarted(bed, "Nan", given);
    // The new client has never been in the room, so the room name and secret must be handed over
    // before it can rejoin.
    restarted.client.SetRejoinSecret("play", secret);
    EXPECT_EQ(restarted.client.LastRoomName(), "play");
    ASSERT_TRUE(ConnectAll(bed, {&restarted}));
    ASSERT_TRUE(restarted.client.RejoinRoom("play"));
    ASSERT_TRUE(WaitUntil(bed, {&a, &restarted}, [&] { return restarted.client.InRoom(); }));
    EXPECT_EQ(restarted.client.LocalMemberNumber(), 3);
}

TEST_P(RoomAbuse, AClientThatLostItsSecretJoinsAsANewMember) {
    StartRoom();
    b.Drop();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("inactive 2"); }));
    // Same user id as Bob but no secret. Place 2 stays reserved for him, and the room's four
    // places still leave one for a third number.
    TestClient fresh(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&fresh}));
    ASSERT_TRUE(fresh.client.JoinRoom("play"));
    ASSERT_TRUE(WaitUntil(bed, {&a, &fresh}, [&] { return fresh.client.InRoom() && a.recorder.Has("entered 3"); }));
    EXPECT_EQ(fresh.client.LocalMemberNumber(), 3);
    EXPECT_FALSE(a.recorder.Has("active 2"));
}

TEST_P(RoomAbuse, ARoomTableFloodIsCappedAndItsRoomsGoSoonAfterTheirMaker) {
    ASSERT_TRUE(ConnectAll(bed, {&a}));
    // Hidden rooms asking to be kept five minutes, stuffed with properties,
    // made and left by several links of one address.
    std::string bigProps = R"({"a":")" + std::string(900, 'x') + R"(","b":")" + std::string(900, 'y') + R"("})";
    // Makes one room and leaves it again, so the same link can try the next. It uses EXPECT_
    // because ASSERT_ cannot return from a lambda that yields a bool.
    auto create = [&](RawLink& link, int n) {
        link.messages.clear();
        link.Send(R"({"op":"create","name":"junk)" + std::to_string(n) +
                  R"(","options":{"visible":false,"emptyTtl":300000,"memberTtl":300000},"props":)" + bigProps + "}");
        EXPECT_TRUE(WaitUntil(bed, {&a}, [&] { return link.Find("joined") || link.Find("error"); }, {&link}));
        bool made = link.Find("joined") != nullptr;
        if (made) {
            link.Send(R"({"op":"leave"})");
            EXPECT_TRUE(WaitUntil(bed, {&a}, [&] { return link.Find("left") != nullptr; }, {&link}));
        }
        return made;
    };
    std::vector<std::unique_ptr<RawLink>> links;
    int made = 0, n = 0;
    for (int l = 0; l < 4; ++l) {
        links.push_back(std::make_unique<RawLink>(bed));
        links.back()->Hello("02", "flood" + std::to_string(l));
        int byThisLink = 0;
        // A bool adds 0 or 1. The first two links make 2 rooms each, the third makes 1 and reaches
        // the address limit of 5, the fourth makes none.
        for (int i = 0; i < 3; ++i) byThisLink += create(*links.back(), n++);
        EXPECT_LE(byThisLink, AbuseLimits().maxRoomsPerConnection);
        made += byThisLink;
    }
    EXPECT_EQ(made, static_cast<int>(AbuseLimits().maxRoomsPerAddress));
    // The rooms are empty by now but still stand, because their five minutes have not run and the
    // lonely time has not passed either.
    EXPECT_EQ(Rooms(), AbuseLimits().maxRoomsPerAddress);
    // Messages are cleared at the start of each create, so the refusal of the fourth link's last
    // try is still there.
    ASSERT_NE(links.back()->Find("error", "createFailed"), nullptr);

    // Nobody else ever joined them: they go a short time after their maker
    // left, not after the five minutes they asked for, and the table is free.
    bed.Advance(AbuseLimits().lonelyRoomTtlMs);
    EXPECT_TRUE(WaitUntil(bed, {&a}, [&] { return Rooms() == 0; }));
    ASSERT_TRUE(Create(bed, a, "honest"));
}

TEST_P(RoomAbuse, ARoomOnceSharedKeepsTheTimesItAskedFor) {
    ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
    RoomOptions options;
    options.emptyRoomTtlMs = 60000;
    ASSERT_TRUE(Create(bed, a, "shared", options));
    ASSERT_TRUE(Join(bed, b, "shared"));
    a.client.LeaveRoom();
    b.client.LeaveRoom();
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("left") && b.recorder.Has("left"); }));
    EXPECT_TRUE(a.client.RejoinSecret().empty()) << "a place given up for good has no secret left to send";
    // 30000 ms is past the 15000 ms given to a room nobody else joined and short of the 60000 ms
    // asked for, so only the asked time explains a room that is still there.
    bed.Advance(30000);
    Settle(bed, {&a, &b});
    EXPECT_EQ(Rooms(), 1u);
    ASSERT_TRUE(Join(bed, a, "shared"));
}

TEST_P(RoomAbuse, ARoomsPropertiesAreCappedInBytes) {
    ASSERT_TRUE(ConnectAll(bed, {&a}));
    RawLink link(bed);
    link.Hello("02", "props");
    // The two values alone make 2000 bytes, and the keys take the total over the cap.
    link.Send(R"({"op":"create","name":"fat","props":{"a":")" + std::string(1000, 'x') + R"(","b":")" +
              std::string(1000, 'y') + R"("}})");
    ASSERT_TRUE(WaitFor(link, "error", "createFailed"));

    ASSERT_TRUE(Create(bed, a, "lean"));
    ASSERT_TRUE(a.client.SetRoomProperties({{"a", NetValue(std::string(1000, 'x'))}}));
    // The call itself succeeds. The refusal comes from the server later, as an error event.
    ASSERT_TRUE(a.client.SetRoomProperties({{"b", NetValue(std::string(1000, 'y'))}}));
    ASSERT_TRUE(WaitUntil(bed, {&a}, [&] { return a.recorder.Has("error limit"); }));
    // Replacing a value by one of the same size fits: the cap is on what
    // the room holds, not on what it was sent.
    ASSERT_TRUE(a.client.SetRoomProperties({{"a", NetValue(std::string(1000, 'z'))}}));
    Settle(bed, {&a});
    // Still the one refusal from property b, so the replacement caused no second.
    EXPECT_EQ(a.recorder.Count("error limit"), 1);
    // Ann's own copy takes her writes at once, so it cannot show what the server holds. A member
    // joining now gets the room's stored properties.
    TestClient c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&c}));
    ASSERT_TRUE(Join(bed, c, "lean"));
    EXPECT_EQ(c.client.CurrentRoom()->properties.count("b"), 0u);
    EXPECT_EQ(c.client.CurrentRoom()->properties.at("a"), NetValue(std::string(1000, 'z')));
}

// The generator turns each kind into a readable suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Links, RoomAbuse, ::testing::Values(TestBed::Kind::Loopback, TestBed::Kind::Socket),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace net::test
