// A client that stops reading is dropped once its queue passes the bound,
// and the room goes on.
#include <gtest/gtest.h>

#include "net/LoopbackTransport.h"
#include "net/server/RoomServer.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

TEST(SlowReader, AClientThatStopsReadingIsDisconnectedOnceItsQueuePassesTheBound) {
    // The rates are set far above what the test sends, so that the queue bound of 65536 bytes is
    // what drops the client.
    const RoomServer::Limits limits{.maxOutboundBytes = 64 * 1024, .messageRate = 100000, .messageBurst = 100000};
    TestBed bed(TestBed::Kind::Loopback, limits);
    TestClient a(bed, "Ann", "ann"), b(bed, "Bob", "bob"), slow(bed, "Sam", "sam");
    ASSERT_TRUE(ConnectAll(bed, {&a, &b, &slow}));
    ASSERT_TRUE(Create(bed, a, "r"));
    for (TestClient* c : {&b, &slow}) ASSERT_TRUE(Join(bed, *c, "r"));
    b.client.RegisterView(1, &b.recorder);

    // The unchecked cast holds only because the bed was made with Kind::Loopback.
    auto* link = static_cast<LoopbackTransport*>(slow.transport);
    link->SetPaused(true);
    const int sent = SendUntilDropped(a, b, 3, 1000);
    EXPECT_TRUE(a.recorder.Has("gone 3")) << "dropped after " << sent << " messages";
    // 65536 bytes over 22 messages is roughly 3 KB each; 40 leaves slack.
    EXPECT_LT(sent, 40) << "the bound is 64 KiB, about 22 such messages";
    EXPECT_LE(link->QueuedBytes(), limits.maxOutboundBytes + 4096);
    // Sam is left out of the wait, so his client is not serviced until the link is resumed.
    WaitUntil(bed, {&a, &b}, [&] { return b.recorder.rpcs.size() == static_cast<std::size_t>(sent); });
    EXPECT_EQ(b.recorder.rpcs.size(), static_cast<std::size_t>(sent)) << "the reader that keeps up loses nothing";
    // Only after resuming can Sam's side catch up and learn that the server closed the link.
    link->SetPaused(false);
    Settle(bed, {&slow});
    EXPECT_EQ(slow.recorder.cause, DisconnectCause::Value::ServerClosed);
}

}  // namespace
}  // namespace net::test
