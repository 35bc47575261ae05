// Bad inputs against a room in play: each gets its error, repeated abuse
// ends that connection only, and the other members keep playing.
#include <gtest/gtest.h>

#include "net/Protocol.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

RoomServer::Limits SmallLimits() {
    return {.messageRate = 50,
            .messageBurst = 60,
            .floodLimit = 40,
            .maxStrikes = 9};  // one more than the refusals of the table below
}

// Two honest members, a and b, and a raw link that joins the same room as
// member 3 and then misbehaves.
class Hardening : public ::testing::TestWithParam<TestBed::Kind> {
protected:
    Hardening() : bed(GetParam(), SmallLimits()), a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), raw(bed) {}

    void SetUp() override {
        ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
        RoomOptions options;
        options.memberTtlMs = 20000;
        ASSERT_TRUE(Create(bed, a, "play", options));
        ASSERT_TRUE(Join(bed, b, "play"));
        a.client.RegisterView(1, &a.recorder);
        b.client.RegisterView(1, &b.recorder);
        token = a.client.Instantiate("red", {});
        ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.client.FindObject(token) != nullptr; }));
        b.client.RegisterView(token, &b.recorder);
    }

    void RawJoins() {
        raw.Hello("02", "mallory");
        raw.Send(R"({"op":"join","name":"play"})");
        ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return raw.Find("joined") && b.recorder.Has("entered 3"); }, {&raw}))
            << (raw.messages.empty() ? std::string("nothing received") : raw.messages.back().dump());
    }

    // The room still works: a's call reaches b, in order after what came before.
    void ExpectRoomIntact() {
        std::size_t before = b.recorder.rpcs.size();
        ASSERT_TRUE(a.client.Rpc(1, "StillPlaying", {7}));
        ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.rpcs.size() > before; }, {&raw}));
        EXPECT_EQ(b.recorder.rpcs.back(), "1:StillPlaying:7,");
        EXPECT_TRUE(a.client.InRoom());
        EXPECT_TRUE(b.client.InRoom());
    }

    // Once the hello's time is up the raw link is closed and told why, and
    // the room goes on.
    void ExpectHelloTimeout() {
        Settle(bed, {&a, &b}, {&raw});
        bed.Advance(10001);
        ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return raw.Closed(); }, {&raw}));
        EXPECT_NE(raw.Find("bye", "handshakeTimeout"), nullptr);
        ExpectRoomIntact();
    }

    bool WaitForError(const std::string& code) {
        return WaitUntil(bed, {&a, &b}, [&] { return raw.Find("error", code) != nullptr; }, {&raw});
    }

    TestBed bed;
    TestClient a, b;
    RawLink raw;
    int token = 0;
};

TEST_P(Hardening, EachBadFrameGetsItsOwnErrorAndTheConnectionStays) {
    RawJoins();
    struct Case {
        std::string frame;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"this is not json", "malformed"},
        {"[1,2]", "malformed"},
        {R"({"noop":true})", "malformed"},
        {R"({"op":"teleport"})", "unknownOp"},
        {R"({"op":"rpc","view":1,"method":"","args":[]})", "badField"},
        {R"({"op":"rpc","view":1,"method":"X","args":[1.5]})", "badField"},
        {std::string(R"({"op":"rpc","view":1,"method":"Big","args":[")") + std::string(5000, 'x') + "\"]}", "tooLarge"},
    };
    for (const Case& c : cases) {
        raw.messages.clear();
        raw.Send(c.frame);
        EXPECT_TRUE(WaitForError(c.code)) << c.frame.substr(0, 60);
    }
    EXPECT_EQ(raw.Find("bye"), nullptr);
    EXPECT_FALSE(raw.Closed());
    ExpectRoomIntact();
}

TEST_P(Hardening, RepeatedBadFramesEndOnlyThatConnectionWithACause) {
    RawJoins();
    for (int i = 0; i < SmallLimits().maxStrikes; ++i) raw.Send("{garbage");
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return raw.Find("bye", "protocolViolation") && raw.Closed(); }, {&raw}));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.Has("inactive 3") || b.recorder.Has("gone 3"); }));
    ExpectRoomIntact();
}

TEST_P(Hardening, AFloodIsAnsweredWithARateErrorAndThenADisconnect) {
    RawJoins();
    for (int i = 0; i < 200; ++i) raw.Send(R"({"op":"rpc","view":1,"method":"Spam","args":[]})");
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return raw.Closed(); }, {&raw}));
    EXPECT_NE(raw.Find("error", "rateLimited"), nullptr);
    EXPECT_NE(raw.Find("bye", "flood"), nullptr);
    // What was within the budget was relayed; the rest was not.
    Settle(bed, {&a, &b});
    EXPECT_LE(b.recorder.rpcs.size(), 62u);
    ExpectRoomIntact();
}

TEST_P(Hardening, NoMemberCanSpeakAsAnotherOrTouchAnotherMembersObject) {
    RawJoins();
    // A sender field in the message is ignored: the service stamps the sender.
    raw.Send(R"({"op":"rpc","from":1,"view":1,"method":"Spoof","args":[]})");
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return !b.recorder.rpcs.empty(); }, {&raw}));
    EXPECT_EQ(b.recorder.rpcs.back(), "3:Spoof:");

    std::string view = std::to_string(token);
    raw.Send(R"({"op":"state","view":)" + view + R"(,"values":[99]})");
    EXPECT_TRUE(WaitForError("notOwner"));
    raw.messages.clear();
    raw.Send(R"({"op":"destroy","view":)" + view + "}");
    EXPECT_TRUE(WaitForError("notOwner"));
    raw.messages.clear();
    raw.Send(R"({"op":"instantiate","view":1005,"template":"red"})");
    EXPECT_TRUE(WaitForError("notOwner"));
    // Member 3's range is 3001..3999: the round number before it is nobody's.
    raw.messages.clear();
    raw.Send(R"({"op":"instantiate","view":3000,"template":"red"})");
    EXPECT_TRUE(WaitForError("notOwner"));
    raw.messages.clear();
    raw.Send(R"({"op":"instantiate","view":3001,"template":"red"})");
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.client.FindObject(3001) != nullptr; }, {&raw}));
    EXPECT_EQ(b.client.FindObject(3000), nullptr);
    raw.messages.clear();
    raw.Send(R"({"op":"state","view":1,"values":[1]})");
    EXPECT_TRUE(WaitForError("notOwner")) << "scene views are written by the master client only";

    ExpectRoomIntact();
    EXPECT_TRUE(b.recorder.states.empty());
    EXPECT_NE(b.client.FindObject(token), nullptr);
    EXPECT_EQ(a.client.Objects().size(), 2u);
}

TEST_P(Hardening, OnlyTheMasterClientOpensClosesShowsOrHidesTheRoom) {
    RawJoins();
    raw.Send(R"({"op":"setRoom","open":false,"visible":false})");
    EXPECT_TRUE(WaitForError("notOwner"));
    EXPECT_FALSE(b.client.SetRoomOpen(false)) << "the library does not send what the service refuses";
    EXPECT_FALSE(b.client.SetRoomVisible(false));
    Settle(bed, {&a, &b}, {&raw});
    EXPECT_TRUE(a.client.CurrentRoom()->open);
    EXPECT_TRUE(b.client.CurrentRoom()->open);

    // The room is still open and listed: a newcomer finds it and gets in.
    TestClient c(bed, "Cid", "cid");
    ASSERT_TRUE(ConnectAll(bed, {&c}));
    ASSERT_TRUE(c.client.RequestRoomList());
    ASSERT_TRUE(WaitUntil(bed, {&c}, [&] { return c.recorder.Has("rooms 1"); }));
    ASSERT_TRUE(c.client.JoinRandomRoom());
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &c}, [&] { return c.client.InRoom(); }, {&raw}));
    EXPECT_EQ(c.client.CurrentRoom()->name, "play");

    // The master client may.
    ASSERT_TRUE(a.client.SetRoomOpen(false));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &c}, [&] { return !b.client.CurrentRoom()->open; }, {&raw}));
    EXPECT_FALSE(c.client.CurrentRoom()->open);
}

TEST_P(Hardening, OnlyMembersReachARoom) {
    raw.Send(R"({"op":"rpc","view":1,"method":"Early","args":[]})");
    EXPECT_TRUE(WaitForError("notReady"));
    raw.Hello("02", "outsider");
    raw.Send(R"({"op":"rpc","view":1,"method":"Outside","args":[]})");
    EXPECT_TRUE(WaitForError("notInRoom"));
    raw.Send(R"({"op":"setProps","props":{"turn":99}})");
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return raw.messages.size() >= 4; }, {&raw}));
    ExpectRoomIntact();
    for (const std::string& r : b.recorder.rpcs) EXPECT_EQ(r.find("Outside"), std::string::npos);
    EXPECT_EQ(b.client.CurrentRoom()->properties.count("turn"), 0u);
}

TEST_P(Hardening, NamesAreCleanedOfControlCharactersAndCut) {
    raw.Hello("02", "namer", std::string("Eve\n\x01\x1b[31mX") + std::string(50, 'y'));
    raw.Send(R"({"op":"join","name":"pl\u0007ay"})");
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.Has("entered 3"); }, {&raw}));
    const RoomMember* member = b.client.FindMember(3);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->nickname.substr(0, 9), "Eve[31mXy");
    EXPECT_EQ(member->nickname.size(), Protocol::MaxNicknameLength);
}

TEST_P(Hardening, AConnectionThatNeverSaysHelloIsClosed) { ExpectHelloTimeout(); }

TEST_P(Hardening, TheHelloTimeoutStillHoldsAfterOtherLinksCameAndWent) {
    // The service keeps count of the links still owing their hello; links
    // that greeted and left, left without a word or were turned away at
    // their hello must not make it forget the one still waiting (raw).
    {
        RawLink greeted(bed), silent(bed), wrong(bed);
        greeted.Hello("02", "passer-by");
        silent.Send("{garbage");
        wrong.Send(R"({"op":"hello","protocol":99,"version":"02","userId":"x"})");
        ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return greeted.Find("welcome") && silent.Find("error") && wrong.Closed(); },
                              {&raw, &greeted, &silent, &wrong}));
    }
    ExpectHelloTimeout();
}

TEST_P(Hardening, AnotherProtocolVersionIsToldAndClosed) {
    raw.Send(R"({"op":"hello","protocol":99,"version":"02","userId":"x"})");
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return raw.Closed(); }, {&raw}));
    EXPECT_NE(raw.Find("bye", "versionMismatch"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Links, Hardening, ::testing::Values(TestBed::Kind::Loopback, TestBed::Kind::Socket,
                                                                  TestBed::Kind::SocketThreads),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace net::test
