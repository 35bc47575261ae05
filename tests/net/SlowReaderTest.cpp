// A client that stops reading is dropped once its queue passes the bound,
// and the room goes on.
#include <gtest/gtest.h>

#include "net/LoopbackTransport.h"
#include "net/server/RoomServer.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

TEST(SlowReader, AClientThatStopsReadingIsDisconnectedOnceItsQueuePassesTheBound) {
    RoomServer::Limits limits;
    limits.maxOutboundBytes = 64 * 1024;
    limits.messageRate = 100000;
    limits.messageBurst = 100000;
    TestBed bed(TestBed::Kind::Loopback, limits);
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), slow(bed, "Sam", "sam");
    for (TestClient* c : {&a, &b, &slow}) ASSERT_TRUE(c->client.Connect("02"));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &slow}, [&] { return slow.client.GetState() == RoomClient::State::ConnectedToMaster; }));
    ASSERT_TRUE(a.client.CreateRoom("r", {}));
    ASSERT_TRUE(WaitUntil(bed, {&a}, [&] { return a.client.InRoom(); }));
    for (TestClient* c : {&b, &slow}) ASSERT_TRUE(c->client.JoinRoom("r"));
    ASSERT_TRUE(WaitUntil(bed, {&a, &b, &slow}, [&] { return slow.client.InRoom() && b.client.InRoom(); }));
    b.client.RegisterView(1, &b.recorder);

    auto* link = static_cast<LoopbackTransport*>(slow.transport);
    link->SetPaused(true);
    std::string payload(3000, 'p');
    int sent = 0;
    while (!a.recorder.Has("gone 3") && !a.recorder.Has("inactive 3") && sent < 1000) {
        a.client.Rpc(1, "Big", {payload});
        ++sent;
        a.client.Service();
        b.client.Service();
    }
    EXPECT_TRUE(a.recorder.Has("gone 3")) << "dropped after " << sent << " messages";
    EXPECT_LT(sent, 40) << "the bound is 64 KiB, about 22 such messages";
    EXPECT_LE(link->QueuedBytes(), limits.maxOutboundBytes + 4096);
    WaitUntil(bed, {&a, &b}, [&] { return b.recorder.rpcs.size() == static_cast<std::size_t>(sent); });
    EXPECT_EQ(b.recorder.rpcs.size(), static_cast<std::size_t>(sent)) << "the reader that keeps up loses nothing";
    link->SetPaused(false);
    Settle(bed, {&slow});
    EXPECT_EQ(slow.recorder.cause, DisconnectCause::Value::ServerClosed);
}

}  // namespace
}  // namespace net::test
