#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/server/ClientMessageDecoder.h"
#include "net/server/RoomServer.h"

namespace net::native {

struct SocketService;
struct SocketWorker;
class WsLink;

// What one socket thread does between two waits for the network: a round.
// The links of the thread read everything that is ready and decode it with
// no lock; the decoded messages go to the room server together, under one
// hold of its lock (HandOverLater); the frames that produced, for links of
// any thread, are written by this thread at the end of the round, one
// gathered write per link (FlushLater). So a burst costs one lock and one
// system call per link, not one of each per message; with io_uring (the
// io-uring setting, where the kernel allows it) the round's writes to all
// those links go in one system call together (see UringWriter).
//
// Threading: all of it is thread-local state of the calling thread, used by
// that thread only; no call here may be made for another thread. A thread
// that is not a socket thread (one that calls the service from outside, or
// one whose loop has ended) has no round: what it queues is written and
// handed over at once, before the call returns.
class SocketRound {
public:
    // Makes the calling thread a socket thread of `worker`, the `index`th
    // of the service; End() undoes it once the thread's loop has returned,
    // publishing its counts and forgetting what it still held.
    static void Begin(SocketService& service, SocketWorker& worker, std::size_t index);
    static void End(SocketService& service);

    // A decoded message of a connection, for the room server; `unreadMs`:
    // how long before its read the connection could not be read (see
    // RoomServer::AllowUnread).
    static void Received(std::uint64_t connection, ClientMessageDecoder::Result result, std::size_t frameBytes,
                         std::int64_t unreadMs = 0);
    // Hands over what this thread decoded at the end of its round (or now,
    // outside a round).
    static void HandOverLater(SocketService& service);
    // Hands over at once: a link does so before it closes, so the room
    // server sees its last messages before the close.
    static void HandOverNow(SocketService& service);

    // `link` has frames queued by this thread, which writes them at the end
    // of its round. The link lists itself once per thread, keeping the
    // threads that hold it in a mask of ThreadBit()s.
    static void ListForFlush(std::shared_ptr<WsLink> link);
    static void FlushLater();
    // This thread's bit in a link's mask. Threads beyond 63 share one bit:
    // they then write for each other, which is only slower.
    static std::uint64_t ThreadBit() { return threadBit; }

    // A socket write of this thread: counted here and published with each
    // sweep, since shared counters bumped by every write of every thread
    // would bounce between cores.
    static void CountWrite(std::uint64_t bytes) {
        ++roundWrites;
        roundBytes += bytes;
    }
    // A system call that wrote to links: one sendmsg, or one io_uring
    // submission of many links' writes.
    static void CountWriteCall() { ++roundCalls; }
    // Adds this thread's counts to the service's metrics.
    static void Publish(SocketService& service);

private:
    friend class CoreLock;
    static void FlushNow();
    static void CloseSlowLater(SocketService& service);
    static void CloseSlowNow(SocketService& service);
    static void WriteTogether(std::vector<std::shared_ptr<WsLink>>& links);

    // Plain thread data read on every frame queued and every write.
    static inline thread_local std::uint64_t threadBit = std::uint64_t(1) << 63;
    static inline thread_local std::uint64_t roundWrites = 0;
    static inline thread_local std::uint64_t roundBytes = 0;
    static inline thread_local std::uint64_t roundCalls = 0;
};

}  // namespace net::native
