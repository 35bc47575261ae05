// The service's WebSocket links at the byte level, as a hand-written client
// sees them: pings answered by the link itself, fragmented and pipelined
// messages, the close handshake and frames no client may send.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "net/native/WebSocketServer.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

std::string Frame(unsigned char opcode, const std::string& payload, bool fin = true, bool masked = true) {
    std::string out;
    out.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
    std::size_t n = payload.size();
    unsigned char mask = masked ? 0x80 : 0;
    if (n < 126) {
        out.push_back(static_cast<char>(mask | n));
    } else if (n < 65536) {
        out.push_back(static_cast<char>(mask | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(mask | 127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
    }
    const char key[4] = {0x11, 0x5a, 0x7e, 0x03};
    if (masked) out.append(key, 4);
    for (std::size_t i = 0; i < n; ++i) out.push_back(masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i]);
    return out;
}

// A client on a plain TCP socket that speaks WebSocket by hand.
class HandClient {
public:
    // `receiveBuffer`: a small one makes a client that stops reading fill up soon.
    explicit HandClient(int port, int receiveBuffer = 0) : fd(LoopbackSocket(port, receiveBuffer)) {
        connected = fd >= 0;
    }
    ~HandClient() {
        if (fd >= 0) ::close(fd);
    }

    // The upgrade request, with `after` sent in the same write.
    bool Upgrade(const std::string& after = "") {
        Write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" + after);
        while (in.find("\r\n\r\n") == std::string::npos)
            if (!Fill()) return false;
        std::size_t end = in.find("\r\n\r\n") + 4;
        bool switched = in.compare(0, 12, "HTTP/1.1 101") == 0;
        in.erase(0, end);
        return switched;
    }
    // Ends the link as a client that vanishes does: a reset, no close.
    void Reset() {
        linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd);
        fd = -1;
    }
    void Write(const std::string& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

    struct ServerFrame {
        int opcode = -1;  // -1: the link ended (or nothing came in time)
        std::string payload;
    };
    // The next frame from the service; server frames are never masked.
    ServerFrame Next() {
        for (;;) {
            if (in.size() >= 2) {
                auto b = reinterpret_cast<const unsigned char*>(in.data());
                std::size_t n = b[1] & 0x7F, header = 2;
                if (n == 126 && in.size() >= 4) n = (b[2] << 8) | b[3], header = 4;
                bool complete = (b[1] & 0x7F) < 126 || in.size() >= header + (n == 127 ? 8u : 0u);
                if (n == 127 && in.size() >= 10) {
                    n = 0;
                    for (int i = 2; i < 10; ++i) n = (n << 8) | b[i];
                    header = 10;
                }
                if ((b[1] & 0x80) == 0 && complete && in.size() >= header + n) {
                    ServerFrame f{b[0] & 0x0F, in.substr(header, n)};
                    in.erase(0, header + n);
                    return f;
                }
            }
            if (!Fill()) return {};
        }
    }
    // The next data message, skipping what the service volunteers.
    nlohmann::json NextMessage() {
        for (ServerFrame f = Next(); f.opcode >= 0; f = Next())
            if (f.opcode == 1) return nlohmann::json::parse(f.payload, nullptr, false);
        return nlohmann::json();
    }
    bool Ended() {
        for (ServerFrame f = Next(); f.opcode >= 0; f = Next()) {
        }
        return eof;
    }

    bool connected = false;

private:
    bool Fill() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            eof = true;
            return false;
        }
        in.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int fd = -1;
    std::string in;
    bool eof = false;
};

// The code of a close frame, or -1 for any other frame.
int CloseCode(const HandClient::ServerFrame& close) {
    if (close.opcode != 0x8 || close.payload.size() < 2) return -1;
    return (static_cast<unsigned char>(close.payload[0]) << 8) | static_cast<unsigned char>(close.payload[1]);
}

const std::string Hello = R"({"op":"hello","protocol":2,"version":"02","nickname":"hand","userId":"hand"})";

TEST(WsLink, PingsAreAnsweredByTheLinkAndFragmentedOrPipelinedMessagesArrive) {
    TestBed bed(TestBed::Kind::Socket);
    HandClient c(bed.Port());
    ASSERT_TRUE(c.connected);
    // The hello leaves in the same write as the upgrade request.
    ASSERT_TRUE(c.Upgrade(Frame(0x1, Hello)));
    EXPECT_EQ(c.NextMessage().value("op", ""), "welcome");

    c.Write(Frame(0x9, "still here"));
    HandClient::ServerFrame pong = c.Next();
    EXPECT_EQ(pong.opcode, 0xA);
    EXPECT_EQ(pong.payload, "still here");

    // A ping in the middle of a fragmented message.
    c.Write(Frame(0x1, R"({"op":"pi)", false) + Frame(0x9, "") + Frame(0x0, R"(ng","t":42})"));
    EXPECT_EQ(c.Next().opcode, 0xA);
    nlohmann::json answer = c.NextMessage();
    EXPECT_EQ(answer.value("op", ""), "pong");
    EXPECT_EQ(answer.value("t", 0), 42);
}

TEST(WsLink, AClientsCloseIsAnsweredAndTheLinkEnds) {
    TestBed bed(TestBed::Kind::Socket);
    HandClient c(bed.Port());
    ASSERT_TRUE(c.Upgrade());
    c.Write(Frame(0x1, Hello));
    EXPECT_EQ(c.NextMessage().value("op", ""), "welcome");
    c.Write(Frame(0x8, std::string("\x03\xe9", 2)));
    HandClient::ServerFrame close = c.Next();
    EXPECT_EQ(close.opcode, 0x8);
    ASSERT_GE(close.payload.size(), 2u);
    EXPECT_EQ(CloseCode(close), 1001);
    EXPECT_TRUE(c.Ended());
}

TEST(WsLink, FramesNoClientMaySendCloseTheLinkWithTheirCode) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    const std::vector<Case> cases = {
        {"unmasked", Frame(0x1, Hello, true, false), 1002},
        {"not UTF-8", Frame(0x1, "{\"op\":\"\xff\"}"), 1007},
        {"over the hard limit", Frame(0x2, std::string(100, 'x')).substr(0, 1) + std::string("\xff\x00\x00\x00\x00\x00\x02\x00\x00", 9),
         1009},
    };
    TestBed bed(TestBed::Kind::Socket);
    for (const Case& k : cases) {
        HandClient c(bed.Port());
        ASSERT_TRUE(c.Upgrade()) << k.what;
        c.Write(k.bytes);
        HandClient::ServerFrame close = c.Next();
        ASSERT_EQ(close.opcode, 0x8) << k.what;
        ASSERT_GE(close.payload.size(), 2u) << k.what;
        EXPECT_EQ(CloseCode(close), k.code) << k.what;
        EXPECT_TRUE(c.Ended()) << k.what;
    }
    // The service is still there for the next client.
    HandClient after(bed.Port());
    ASSERT_TRUE(after.Upgrade(Frame(0x1, Hello)));
    EXPECT_EQ(after.NextMessage().value("op", ""), "welcome");
}

TEST(WsLink, TheServiceClosesWithACodeAndACauseAndWaitsForTheAnswer) {
    TestBed bed(TestBed::Kind::Socket);
    HandClient c(bed.Port());
    ASSERT_TRUE(c.Upgrade());
    // Another protocol version is told and closed by the service.
    c.Write(Frame(0x1, R"({"op":"hello","protocol":99,"version":"02","nickname":"x","userId":"x"})"));
    EXPECT_EQ(c.NextMessage().value("cause", ""), "versionMismatch");
    HandClient::ServerFrame close = c.Next();
    ASSERT_EQ(close.opcode, 0x8);
    EXPECT_EQ(close.payload.substr(2), "versionMismatch");
    c.Write(Frame(0x8, close.payload.substr(0, 2)));
    EXPECT_TRUE(c.Ended());
}

// Two members in room "r" (on threads of their own in a SocketThreads bed);
// the second records the calls to view 1.
void MeetInRoom(TestBed& bed, TestClient& a, TestClient& b) {
    ASSERT_TRUE(ConnectAll(bed, {&a, &b}));
    ASSERT_TRUE(Create(bed, a, "r"));
    ASSERT_TRUE(Join(bed, b, "r"));
    b.client.RegisterView(1, &b.recorder);
}

TEST(WsLink, AReaderThatStopsIsDroppedOnceItsQueuePassesTheBoundAndTheRoomGoesOn) {
    TestBed bed(TestBed::Kind::SocketThreads, {.maxOutboundBytes = 64 * 1024, .messageRate = 1e6, .messageBurst = 1e6});
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob");
    ASSERT_NO_FATAL_FAILURE(MeetInRoom(bed, a, b));
    HandClient slow(bed.Port(), 4096);
    ASSERT_TRUE(slow.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("entered 3"); }));

    // The slow client reads nothing from here on.
    const int sent = SendUntilDropped(a, b, 3, 20000);
    ASSERT_TRUE(a.recorder.Has("gone 3") || a.recorder.Has("inactive 3")) << "still in after " << sent << " messages";
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.rpcs.size() == static_cast<std::size_t>(sent); }));
    EXPECT_EQ(b.recorder.rpcs.size(), static_cast<std::size_t>(sent)) << "the reader that keeps up loses nothing";

    // What the slow client finds when it reads again: whole frames, then the close.
    HandClient::ServerFrame last;
    for (HandClient::ServerFrame f = slow.Next(); f.opcode >= 0; f = slow.Next()) last = f;
    ASSERT_EQ(last.opcode, 0x8);
    EXPECT_EQ(CloseCode(last), 1008);
    EXPECT_EQ(last.payload.substr(2), "tooSlow");
}

// The same reader, when the calls it gets are ones the room server relays
// under its whole lock (several calls a frame): it is still dropped once
// what the round wrote leaves its queue past the bound, and the member that
// reads loses nothing.
TEST(WsLink, AReaderThatStopsIsDroppedAlsoWhenTheCallsComeSeveralToAFrame) {
    TestBed bed(TestBed::Kind::SocketThreads, {.maxOutboundBytes = 64 * 1024, .messageRate = 1e6, .messageBurst = 1e6});
    TestClient b(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&b}));
    ASSERT_TRUE(Create(bed, b, "r"));
    b.client.RegisterView(1, &b.recorder);
    HandClient slow(bed.Port(), 4096);
    ASSERT_TRUE(slow.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("entered 2"); }));
    HandClient sender(bed.Port());
    ASSERT_TRUE(sender.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("entered 3"); }));

    const std::string call = R"({"op":"rpc","view":1,"method":"Big","args":[")" + std::string(1500, 'p') + "\"]}";
    const std::string pair = Frame(0x1, "[" + call + "," + call + "]");
    int sent = 0;
    while (!b.recorder.Has("gone 2") && !b.recorder.Has("inactive 2") && sent < 20000) {
        sender.Write(pair);
        sent += 2;
        b.client.Service();
    }
    ASSERT_TRUE(b.recorder.Has("gone 2") || b.recorder.Has("inactive 2")) << "still in after " << sent << " calls";
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.rpcs.size() == static_cast<std::size_t>(sent); }));
    EXPECT_EQ(b.recorder.rpcs.size(), static_cast<std::size_t>(sent)) << "the reader that keeps up loses nothing";

    // Whole frames, then the close (not waited out: the test above does).
    HandClient::ServerFrame last;
    do last = slow.Next();
    while (last.opcode >= 0 && last.opcode != 0x8);
    ASSERT_EQ(last.opcode, 0x8);
    EXPECT_EQ(CloseCode(last), 1008);
    EXPECT_EQ(last.payload.substr(2), "tooSlow");
}

// However the bytes of a client's frames fall into reads (one byte at a
// time, cut inside a header or a mask, many frames in a read far larger
// than one read takes at once), another member receives every call, whole
// and in the order sent.
TEST(WsLink, CallsCutAtAnyByteOrSentInOneLongBurstReachTheOtherMemberWholeAndInOrder) {
    TestBed bed(TestBed::Kind::SocketThreads, {.messageRate = 1e6, .messageBurst = 1e6});
    TestClient b(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&b}));
    ASSERT_TRUE(Create(bed, b, "r"));
    b.client.RegisterView(1, &b.recorder);
    HandClient hand(bed.Port());
    ASSERT_TRUE(hand.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("entered 2"); }));

    auto call = [](int i, std::size_t size) {
        return Frame(0x1, R"({"op":"rpc","view":1,"method":"Cut","args":[)" + std::to_string(i) + ",\"" +
                              std::string(size, static_cast<char>('a' + i % 26)) + "\"]}");
    };
    auto expected = [](int i, std::size_t size) {
        return ":Cut:" + std::to_string(i) + ",\"" + std::string(size, static_cast<char>('a' + i % 26)) + "\",";
    };
    std::vector<std::size_t> sizes;
    // Dribbled: each call in pieces of 1, 2, 3 ... bytes, each its own write
    // and, with the pause, its own read on the service's side.
    std::string pieces;
    for (int i = 0; i < 6; ++i) {
        sizes.push_back(static_cast<std::size_t>(10 + i * 50));
        pieces += call(i, sizes.back());
    }
    for (std::size_t at = 0, step = 1; at < pieces.size(); at += step, step = step % 7 + 1) {
        hand.Write(pieces.substr(at, step));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // One burst of 300 calls, about 600 KiB in one write: the service reads
    // it over many reads, each ending anywhere in a frame.
    std::string burst;
    for (int i = 6; i < 306; ++i) {
        sizes.push_back(static_cast<std::size_t>(1000 + (i * 977) % 2900));
        burst += call(i, sizes.back());
    }
    hand.Write(burst);
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.rpcs.size() >= sizes.size(); }))
        << b.recorder.rpcs.size() << " of " << sizes.size();
    ASSERT_EQ(b.recorder.rpcs.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string& got = b.recorder.rpcs[i];
        std::string want = expected(static_cast<int>(i), sizes[i]);
        ASSERT_TRUE(got.size() >= want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0)
            << "call " << i << " arrived as " << got.substr(0, 60) << "...";
    }
}

// A member that reads is not too slow because one read of another member's
// calls, relayed in one round, holds more than the outbound bound: the bound
// is for what stays queued once the round has written, not for what the
// round hands the socket at once. That holds however the calls come: one a
// frame (relayed side by side with other threads), several a frame (as a
// client batches what queued while its last write was out), or behind a
// message the relay leaves to the room server's whole lock, which then
// takes the rest of the sender's round too.
TEST(WsLink, ABurstLargerThanTheOutboundBoundReachesAMemberThatReads) {
    RoomServer::Limits limits;
    limits.maxOutboundBytes = 16 * 1024;
    limits.messageRate = 1e6;
    limits.messageBurst = 1e6;
    auto call = [](int i) {
        return R"({"op":"rpc","view":1,"method":"Big","args":[)" + std::to_string(i) + ",\"" + std::string(1000, 'b') + "\"]}";
    };
    const int calls = 200;
    struct Case {
        const char* what;
        std::string burst;  // about 200 KiB in one write: the service reads it 64 KiB at a time
    };
    std::vector<Case> cases = {{"one call a frame", ""}, {"two calls a frame", ""}, {"behind a property change", ""}};
    for (int i = 0; i < calls; ++i) {
        cases[0].burst += Frame(0x1, call(i));
        if (i % 2 == 0) cases[1].burst += Frame(0x1, "[" + call(i) + "," + call(i + 1) + "]");
    }
    cases[2].burst = Frame(0x1, R"({"op":"setProps","props":{"k":1}})") + cases[0].burst;

    for (const Case& k : cases) {
        TestBed bed(TestBed::Kind::SocketThreads, limits);
        TestClient b(bed, "Bob", "bob");
        ASSERT_TRUE(b.client.Connect("02"));
        ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.client.GetState() == RoomClient::State::ConnectedToMaster; }));
        ASSERT_TRUE(b.client.CreateRoom("r", {}));
        ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.client.InRoom(); }));
        b.client.RegisterView(1, &b.recorder);
        HandClient hand(bed.Port());
        ASSERT_TRUE(hand.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
        ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("entered 2"); }));

        hand.Write(k.burst);
        ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.rpcs.size() == calls || !b.client.InRoom(); })) << k.what;
        EXPECT_TRUE(b.client.InRoom()) << k.what << ": dropped after " << b.recorder.rpcs.size() << " of " << calls << " calls";
        EXPECT_EQ(b.recorder.rpcs.size(), static_cast<std::size_t>(calls)) << k.what;
        EXPECT_FALSE(b.recorder.Has("disconnected TooSlow")) << k.what;
    }
}

std::uint64_t DisconnectsFor(TestBed& bed, std::string_view cause) {
    std::uint64_t n = 0;
    bed.OnServer([&](RoomServer& rooms) { n = rooms.Metrics().Disconnects(cause); });
    return n;
}

// Frames that carry no message never reach the room server's rate, so the
// link budgets them itself: a few are answered as ever, a flood ends the
// link with 1008 and is counted as what it was.
TEST(WsLink, FloodsOfPingsPongsOrEmptyFragmentsAreCutOff) {
    struct Case {
        const char* what;
        std::string frame;
        std::string opening;  // sent once before the flood
    };
    const std::vector<Case> cases = {
        {"pings", Frame(0x9, ""), ""},
        {"pongs", Frame(0xA, ""), ""},
        {"empty continuations", Frame(0x0, "", false), Frame(0x1, R"({"op":)", false)},
    };
    TestBed bed(TestBed::Kind::Socket);
    HandClient calm(bed.Port());
    ASSERT_TRUE(calm.Upgrade(Frame(0x1, Hello)));
    EXPECT_EQ(calm.NextMessage().value("op", ""), "welcome");
    std::string few;
    for (int i = 0; i < 50; ++i) few += Frame(0x9, "p" + std::to_string(i));
    calm.Write(few);
    for (int i = 0; i < 50; ++i) {
        HandClient::ServerFrame pong = calm.Next();
        ASSERT_EQ(pong.opcode, 0xA) << "pong " << i;
        EXPECT_EQ(pong.payload, "p" + std::to_string(i));
    }

    for (const Case& k : cases) {
        HandClient c(bed.Port());
        ASSERT_TRUE(c.Upgrade(Frame(0x1, Hello))) << k.what;
        EXPECT_EQ(c.NextMessage().value("op", ""), "welcome") << k.what;
        std::string flood = k.opening;
        for (int i = 0; i < 5000; ++i) flood += k.frame;
        c.Write(flood);
        HandClient::ServerFrame last;
        for (HandClient::ServerFrame f = c.Next(); f.opcode >= 0; f = c.Next()) last = f;
        EXPECT_EQ(CloseCode(last), 1008) << k.what;
        EXPECT_EQ(last.payload.substr(2), "too many control frames") << k.what;
        EXPECT_TRUE(c.Ended()) << k.what;
    }
    EXPECT_EQ(DisconnectsFor(bed, "wsControlFlood"), cases.size());
    EXPECT_EQ(DisconnectsFor(bed, "closedByClient"), 0u);
    // The calm client was never touched.
    calm.Write(Frame(0x9, "after"));
    EXPECT_EQ(calm.Next().payload, "after");
}

// A client that sends at an honest rate while the service cannot read it
// (its socket thread held up, here by work that holds the room server) is
// not taken for a flood when the service reads all of it at once: what it
// sent in that time is judged against what the rate allowed in that time.
// A client that sent far more in the same time is still cut off.
TEST(WsLink, AnHonestSenderIsNotTakenForAFloodWhenTheServiceCouldNotReadItForAWhile) {
    const RoomServer::Limits limits{.messageRate = 50, .messageBurst = 10};
    TestBed bed(TestBed::Kind::Socket, limits);
    TestClient b(bed, "Bob", "bob");
    ASSERT_TRUE(ConnectAll(bed, {&b}));
    ASSERT_TRUE(Create(bed, b, "r"));
    b.client.RegisterView(1, &b.recorder);
    HandClient honest(bed.Port()), flooder(bed.Port());
    ASSERT_TRUE(honest.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("entered 2"); }));
    ASSERT_TRUE(flooder.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] { return b.recorder.Has("entered 3"); }));

    // The service's one socket thread is held while three seconds of the
    // service's clock pass; member 2 sends 40 calls a second of it, member 3
    // four times as many.
    std::promise<void> held, release;
    std::thread stall([&] {
        bed.OnServer([&](RoomServer&) {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    auto call = [](int i) { return Frame(0x1, R"({"op":"rpc","view":1,"method":"Turn","args":[)" + std::to_string(i) + "]}"); };
    const int calls = 120;
    for (int i = 0; i < calls; ++i) {
        bed.Advance(25);
        honest.Write(call(i));
        flooder.Write(call(i) + call(i) + call(i) + call(i));
    }
    release.set_value();
    stall.join();

    std::vector<std::string> fromHonest;
    ASSERT_TRUE(WaitUntil(bed, {&b}, [&] {
        fromHonest.clear();
        for (const std::string& r : b.recorder.rpcs)
            if (r.rfind("2:", 0) == 0) fromHonest.push_back(r);
        return fromHonest.size() == calls && b.recorder.Has("gone 3");
    })) << fromHonest.size() << " of " << calls << " calls arrived";
    for (int i = 0; i < calls; ++i) EXPECT_EQ(fromHonest[static_cast<std::size_t>(i)], "2:Turn:" + std::to_string(i) + ",");
    // The honest sender was told of no excess and is still in the room.
    honest.Write(Frame(0x1, R"({"op":"ping","t":7})"));
    for (nlohmann::json m = honest.NextMessage();; m = honest.NextMessage()) {
        ASSERT_TRUE(m.is_object()) << "the honest sender's link ended";
        EXPECT_NE(m.value("op", ""), "error") << m.dump();
        EXPECT_NE(m.value("op", ""), "bye") << m.dump();
        if (m.value("op", "") == "pong") break;
    }
    EXPECT_FALSE(b.recorder.Has("gone 2"));
    // The flooder was closed for it, having got through no more than the
    // rate allowed in that time.
    nlohmann::json bye;
    for (nlohmann::json m = flooder.NextMessage(); m.is_object(); m = flooder.NextMessage())
        if (m.value("op", "") == "bye") {
            bye = m;
            break;
        }
    EXPECT_EQ(bye.value("cause", ""), "flood");
    EXPECT_LE(b.recorder.rpcs.size() - fromHonest.size(), static_cast<std::size_t>(limits.messageBurst + 3 * limits.messageRate));
}

// A link the service ends for a frame no client may send is counted by
// what was wrong with it, not as closed by the client.
TEST(WsLink, LinksEndedForBadFramesAreCountedByTheirFault) {
    TestBed bed(TestBed::Kind::Socket);
    struct Case {
        std::string bytes;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {Frame(0x1, Hello, true, false), "wsProtocolError"},
        {Frame(0x1, "{\"op\":\"\xff\"}"), "wsInvalidText"},
        {Frame(0x2, std::string(100, 'x')).substr(0, 1) + std::string("\xff\x00\x00\x00\x00\x00\x02\x00\x00", 9),
         "wsMessageTooBig"},
    };
    for (const Case& k : cases) {
        HandClient c(bed.Port());
        ASSERT_TRUE(c.Upgrade(Frame(0x1, Hello))) << k.cause;
        EXPECT_EQ(c.NextMessage().value("op", ""), "welcome");
        c.Write(k.bytes);
        EXPECT_TRUE(c.Ended()) << k.cause;
    }
    for (const Case& k : cases) EXPECT_EQ(DisconnectsFor(bed, k.cause), 1u) << k.cause;
    EXPECT_EQ(DisconnectsFor(bed, "closedByClient"), 0u);
}

TEST(WsLink, AProtocolViolationByeClosesWithPolicyViolation) {
    TestBed bed(TestBed::Kind::Socket);
    HandClient c(bed.Port());
    ASSERT_TRUE(c.Upgrade(Frame(0x1, Hello)));
    EXPECT_EQ(c.NextMessage().value("op", ""), "welcome");
    std::string garbage;
    for (int i = 0; i < RoomServer::Limits{}.maxStrikes; ++i) garbage += Frame(0x1, "{garbage");
    c.Write(garbage);
    nlohmann::json bye;
    for (nlohmann::json m = c.NextMessage(); !m.is_discarded() && !m.is_null(); m = c.NextMessage()) {
        if (m.value("op", "") == "bye") {
            bye = m;
            break;
        }
    }
    EXPECT_EQ(bye.value("cause", ""), "protocolViolation");
    HandClient::ServerFrame close = c.Next();
    EXPECT_EQ(CloseCode(close), 1008);
    EXPECT_EQ(close.payload.substr(2), "protocolViolation");
}

// Both ways the socket threads write: every link's frames of a round in one
// io_uring submission, or a sendmsg per link. Each must deliver the same
// bytes whatever the socket takes at once, keep a link's frames in order
// when several threads queue for it, and never write to a link once it is
// closed, not even to a new link that got its descriptor number.
class WsLinkWrites : public ::testing::TestWithParam<ServerSettings::IoUring> {
protected:
    void SetUp() override {
        if (GetParam() == ServerSettings::IoUring::On && !IoUringRefusal().empty())
            GTEST_SKIP() << "io_uring is refused here: " << IoUringRefusal();
    }

    static RoomServer::Limits Unhurried() {
        RoomServer::Limits limits;
        limits.maxOutboundBytes = 64u << 20;
        limits.messageRate = 1e6;
        limits.messageBurst = 1e6;
        return limits;
    }

    static std::uint64_t Metric(TestBed& bed, ServerMetrics::Counter ServerMetrics::*counter) {
        std::uint64_t n = 0;
        bed.OnServer([&](RoomServer& rooms) { n = (rooms.Metrics().*counter).load(); });
        return n;
    }

};

// A reader with a small receive buffer that stops reading: the service's
// socket takes what its send buffer holds (a few megabytes at most), then
// part of a write, then nothing, while the member on another thread keeps
// up. Once it reads again, every call is there, whole and in order.
TEST_P(WsLinkWrites, AReaderThatPausesGetsEveryCallWholeAndInOrder) {
    TestBed bed(TestBed::Kind::SocketThreads, Unhurried(), GetParam());
    EXPECT_EQ(bed.WritePath().rfind(GetParam() == ServerSettings::IoUring::On ? "io_uring" : "sendmsg", 0), 0u)
        << bed.WritePath();
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob");
    ASSERT_NO_FATAL_FAILURE(MeetInRoom(bed, a, b));
    HandClient slow(bed.Port(), 4096);
    ASSERT_TRUE(slow.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Has("entered 3"); }));

    const int calls = 3000;
    auto payload = [](int i) { return std::string(1500 + (i * 613) % 1500, static_cast<char>('a' + i % 26)); };
    for (int i = 0; i < calls; ++i) {
        a.client.Rpc(1, "Big", {NetValue(i), NetValue(payload(i))});
        a.client.Service();
        b.client.Service();
    }
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.rpcs.size() == static_cast<std::size_t>(calls); }))
        << b.recorder.rpcs.size() << " of " << calls;

    int next = 0;
    while (next < calls) {
        nlohmann::json m = slow.NextMessage();
        if (!m.is_object()) break;
        if (m.value("op", "") != "rpc") continue;
        ASSERT_EQ(m.value("method", ""), "Big");
        ASSERT_EQ(m["args"][0].get<int>(), next) << "out of order";
        ASSERT_EQ(m["args"][1].get<std::string>(), payload(next)) << "call " << next << " damaged";
        ++next;
    }
    EXPECT_EQ(next, calls) << "the paused reader lost calls";

    // The counts are published with each thread's sweep, a few times a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    std::uint64_t writes = Metric(bed, &ServerMetrics::writesOut), syscalls = Metric(bed, &ServerMetrics::writeCalls);
    ASSERT_GT(writes, 0u);
    if (GetParam() == ServerSettings::IoUring::On)
        EXPECT_LT(syscalls, writes) << "a call to each of two members from one round leaves in one submission";
    else
        EXPECT_GE(syscalls, writes) << "every sendmsg is counted";
}

// Members that vanish while the room pours calls onto them, each followed
// at once by a new client that likely gets the same descriptor number: the
// new one's first frame is its welcome (nothing meant for the old link
// reaches it), and the member that stays gets every call.
TEST_P(WsLinkWrites, ALinkClosedWhileWritesAreOutTakesThemWithIt) {
    TestBed bed(TestBed::Kind::SocketThreads, Unhurried(), GetParam());
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob");
    ASSERT_NO_FATAL_FAILURE(MeetInRoom(bed, a, b));
    int sent = 0;
    std::string payload(2000, 'q');
    for (int round = 0; round < 20; ++round) {
        auto gone = std::make_unique<HandClient>(bed.Port(), 4096);
        ASSERT_TRUE(gone->Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
        ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Count("entered ") == round + 2; }));
        for (int i = 0; i < 40; ++i, ++sent) {
            a.client.Rpc(1, "Big", {NetValue(sent), NetValue(payload)});
            a.client.Service();
            if (i == 20) gone->Reset();
        }
        HandClient fresh(bed.Port());
        ASSERT_TRUE(fresh.Upgrade(Frame(0x1, Hello))) << "round " << round;
        nlohmann::json first = fresh.NextMessage();
        ASSERT_EQ(first.value("op", ""), "welcome") << "round " << round << ": " << first.dump().substr(0, 80);
        ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return a.recorder.Count("gone ") == round + 1; })) << "round " << round;
    }
    ASSERT_TRUE(WaitUntil(bed, {&a, &b}, [&] { return b.recorder.rpcs.size() == static_cast<std::size_t>(sent); }))
        << b.recorder.rpcs.size() << " of " << sent;
    for (int i = 0; i < sent; ++i)
        ASSERT_EQ(b.recorder.rpcs[static_cast<std::size_t>(i)].rfind("1:Big:" + std::to_string(i) + ",", 0), 0u) << i;
}

// A frame larger than one submission carries (the room a member is told
// of when it joins, with all its properties) leaves in pieces, each taking
// up where the last one stopped.
TEST_P(WsLinkWrites, AFrameLargerThanOneSubmissionArrivesWhole) {
    RoomServer::Limits limits = Unhurried();
    limits.maxRoomPropertyBytes = 1u << 20;
    limits.maxRoomProperties = 1000;
    limits.maxFrameBytes = 1u << 20;
    TestBed bed(TestBed::Kind::SocketThreads, limits, GetParam());
    // A message carries 64 properties of up to 1 KiB: the room gets them
    // in four.
    auto value = [](int i) { return std::to_string(i) + std::string(1000, static_cast<char>('A' + i % 26)); };
    const int count = 256;  // about 260 KB
    nlohmann::json props = nlohmann::json::object(), part = nlohmann::json::object();
    std::string messages;
    for (int i = 0; i < count; ++i) {
        props["p" + std::to_string(i)] = part["p" + std::to_string(i)] = value(i);
        if (i % 64 != 63) continue;
        nlohmann::json m = i < 64 ? nlohmann::json{{"op", "create"}, {"name", "r"}, {"props", part}}
                                  : nlohmann::json{{"op", "setProps"}, {"props", part}};
        messages += Frame(0x1, m.dump());
        part = nlohmann::json::object();
    }
    HandClient owner(bed.Port()), late(bed.Port());
    ASSERT_TRUE(owner.Upgrade(Frame(0x1, Hello) + messages));
    int changes = 0;
    while (changes < 3) {
        nlohmann::json m = owner.NextMessage();
        if (!m.is_object()) break;
        ASSERT_NE(m.value("op", ""), "error") << m.dump().substr(0, 200);
        if (m.value("op", "") == "props") ++changes;
    }
    ASSERT_EQ(changes, 3);
    ASSERT_TRUE(late.Upgrade(Frame(0x1, Hello) + Frame(0x1, R"({"op":"join","name":"r"})")));
    nlohmann::json got;
    for (nlohmann::json m = late.NextMessage(); m.is_object(); m = late.NextMessage()) {
        ASSERT_NE(m.value("op", ""), "error") << m.dump().substr(0, 200);
        if (m.value("op", "") != "joined") continue;
        got = m["props"];
        break;
    }
    ASSERT_TRUE(got.is_object()) << "no joined message";
    ASSERT_EQ(got.size(), props.size());
    for (int i = 0; i < count; ++i) ASSERT_EQ(got["p" + std::to_string(i)], props["p" + std::to_string(i)]) << i;
    // The link goes on after it, frame by frame.
    late.Write(Frame(0x9, "after"));
    HandClient::ServerFrame pong = late.Next();
    while (pong.opcode == 0x1) pong = late.Next();
    EXPECT_EQ(pong.opcode, 0xA);
    EXPECT_EQ(pong.payload, "after");
}

INSTANTIATE_TEST_SUITE_P(Paths, WsLinkWrites, ::testing::Values(ServerSettings::IoUring::On, ServerSettings::IoUring::Off),
                         [](const auto& info) { return info.param == ServerSettings::IoUring::On ? "IoUring" : "Sendmsg"; });

// Auto takes io_uring exactly where it works, and on refuses to start where
// it does not.
TEST(WsLinkWritePath, AutoUsesIoUringWhereItWorksAndOnRefusesToStartWithoutIt) {
    ServerSettings settings;
    settings.port = 0;
    settings.databasePath.clear();
    settings.quiet = true;
    settings.ioUring = ServerSettings::IoUring::Auto;
    WebSocketServer automatic(settings);
    std::string refusal = IoUringRefusal();
    EXPECT_EQ(automatic.WritePath(), refusal.empty() ? "io_uring" : "sendmsg (" + refusal + ")");
    settings.ioUring = ServerSettings::IoUring::Off;
    EXPECT_EQ(WebSocketServer(settings).WritePath(), "sendmsg (io-uring off)");
    settings.ioUring = ServerSettings::IoUring::On;
    WebSocketServer forced(settings);
    std::string error;
    EXPECT_EQ(forced.Listen(error), refusal.empty()) << error;
    if (!refusal.empty()) {
        EXPECT_NE(error.find(refusal), std::string::npos) << error;
    }
}

// Making a server looks whether io_uring works here by writing through a
// ring of its own. The kernel finishes taking such a ring down later, with
// work it signals to the thread that used the ring: the thread that made
// the server (a game's main thread, when it serves its own rooms) must not
// find a blocking call of its own cut short by that.
TEST(WsLinkWritePath, MakingAServerLeavesTheCallingThreadsBlockingCallsAlone) {
    if (!IoUringRefusal().empty()) GTEST_SKIP() << "io_uring is refused here: " << IoUringRefusal();
    ServerSettings settings;
    settings.port = 0;
    settings.databasePath.clear();
    settings.quiet = true;
    settings.ioUring = ServerSettings::IoUring::Auto;
    for (int round = 0; round < 3; ++round) {
        WebSocketServer server(settings);
        ASSERT_EQ(server.WritePath(), "io_uring");
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // A read with a time limit is never restarted after an interruption:
        // nothing comes, so it must end by its limit.
        timeval wait{0, 200 * 1000};
        ::setsockopt(pair[0], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        ssize_t got = ::recv(pair[0], &byte, 1, 0);
        int error = errno;
        ::close(pair[0]);
        ::close(pair[1]);
        EXPECT_EQ(got, -1);
        EXPECT_TRUE(error == EAGAIN || error == EWOULDBLOCK) << "round " << round << ": " << std::strerror(error);
    }
}

}  // namespace
}  // namespace net::test
