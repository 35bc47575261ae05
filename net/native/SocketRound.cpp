#include <utility>

#include "net/native/SocketRound.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <shared_mutex>

#include "net/native/SocketService.h"
#include "net/native/UringWriter.h"
#include "net/native/WsLink.h"

namespace net::native {
namespace {

namespace asio = boost::asio;

struct ReceivedMessage {
    std::uint64_t connection;
    ClientMessageDecoder::Result result;
    std::size_t frameBytes;
    std::int64_t unreadMs;
};

// The round's state; see SocketRound.h.
thread_local SocketWorker* currentWorker = nullptr;
thread_local std::vector<ReceivedMessage> received;
thread_local bool handOverPosted = false;
thread_local RoomServer::RelayCounts relayCounts;  // published with each sweep
thread_local std::vector<std::shared_ptr<WsLink>> toFlush;
thread_local bool flushPosted = false;
thread_local bool slowCheckPosted = false;
thread_local std::unique_ptr<UringWriter> writer;  // null: this thread writes with sendmsg
thread_local bool pipeSignalBlocked = false;  // by Begin, for the writer
// Passes over the links that had more queued while their write was out,
// before the rest is written with sendmsg.
constexpr int MaxWritePasses = 3;

// A write through io_uring has no MSG_NOSIGNAL: to a socket the client has
// closed it raises SIGPIPE in this thread, which the program may not
// ignore (a game that serves its own rooms). The thread blocks the signal
// while it serves, and drops what was raised before it unblocks it.
void BlockPipeSignal() {
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &pipe, &old) == 0) pipeSignalBlocked = !sigismember(&old, SIGPIPE);
}

void UnblockPipeSignal() {
    if (!pipeSignalBlocked) return;
    pipeSignalBlocked = false;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace

void SocketRound::Begin(SocketService& service, SocketWorker& worker, std::size_t index) {
    currentWorker = &worker;
    threadBit = std::uint64_t(1) << (index % 63);
    if (!service.uringWrites) return;
    std::string why;
    writer = UringWriter::Open(why);
    if (writer) BlockPipeSignal();
    else service.Log("socket thread " + std::to_string(index) + " writes with sendmsg: " + why);
}

void SocketRound::End(SocketService& service) {
    writer.reset();
    UnblockPipeSignal();
    Publish(service);
    // Nothing is written after the loop ends; what this thread still holds
    // goes before the server does.
    toFlush.clear();
    flushPosted = false;
    received.clear();
    handOverPosted = false;
    relayCounts.slow.clear();
    slowCheckPosted = false;
    currentWorker = nullptr;
    threadBit = std::uint64_t(1) << 63;
}

void SocketRound::Received(std::uint64_t connection, ClientMessageDecoder::Result result, std::size_t frameBytes,
                           std::int64_t unreadMs) {
    received.push_back({connection, std::move(result), frameBytes, unreadMs});
}

void SocketRound::HandOverLater(SocketService& service) {
    if (handOverPosted || received.empty()) return;
    if (!currentWorker) return HandOverNow(service);
    handOverPosted = true;
    // The writes that the hand-over queues are posted in turn (FlushLater),
    // so they run after the reads of the next look at the network as well.
    // Writing them in the hand-over's own handler instead was measured
    // against this, in eight alternating rounds at 100 rooms: its p99 was
    // higher in every round (median 4.6 ms against 3.8) and its messages
    // per CPU-second no better (per-round ratio median 0.97).
    asio::post(currentWorker->ioc, [&service] { HandOverNow(service); });
}

void SocketRound::HandOverNow(SocketService& service) {
    handOverPosted = false;
    if (received.empty()) return;
    // The relay first, side by side with the other threads; what it leaves
    // goes in order under the whole lock. Once a message of a connection is
    // left, so are its later ones: the room server sees a connection's
    // messages in the order they came.
    static thread_local std::vector<std::uint64_t> held;
    std::size_t left = 0;
    {
        std::shared_lock<RoomServerLock> lock(service.core);
        for (ReceivedMessage& r : received) {
            // Before the connection's first message is judged, wherever it goes.
            if (r.unreadMs > 0) service.rooms.AllowUnread(r.connection, r.unreadMs);
            bool heldBack = std::find(held.begin(), held.end(), r.connection) != held.end();
            if (!heldBack && service.rooms.RelayShared(r.connection, r.result, r.frameBytes, relayCounts)) continue;
            if (!heldBack) held.push_back(r.connection);
            if (&received[left] != &r) received[left] = std::move(r);
            ++left;
        }
    }
    held.clear();
    received.resize(left);
    if (!received.empty()) {
        CoreLock lock(service);
        for (ReceivedMessage& r : received)
            service.rooms.ReceiveDecoded(r.connection, std::move(r.result), r.frameBytes);
    } else {
        FlushLater();
    }
    received.clear();
    CloseSlowLater(service);
}

// A link the relay (or the room server under its whole lock) left past the
// outbound bound is looked at again once this thread has written what it
// queued: only what the socket did not take counts. Looked at before the
// write, a member that reads was dropped as too slow whenever one read of
// another member's calls, relayed in one round, held more than the bound.
void SocketRound::CloseSlowLater(SocketService& service) {
    if (relayCounts.slow.empty() || slowCheckPosted) return;
    // Outside a round the hand-over's writes are already done.
    if (!currentWorker) return CloseSlowNow(service);
    slowCheckPosted = true;
    asio::post(currentWorker->ioc, [&service] {
        slowCheckPosted = false;
        FlushNow();
        CloseSlowNow(service);
    });
}

void SocketRound::CloseSlowNow(SocketService& service) {
    if (relayCounts.slow.empty()) return;
    CoreLock lock(service);
    service.rooms.CloseSlow(relayCounts.slow);
}

void SocketRound::ListForFlush(std::shared_ptr<WsLink> link) { toFlush.push_back(std::move(link)); }

// Frames queued on this thread are written once everything that was ready
// when it woke has been handled: a link that got several frames meanwhile
// takes them in one write.
void SocketRound::FlushLater() {
    if (flushPosted || toFlush.empty()) return;
    if (!currentWorker) return FlushNow();
    flushPosted = true;
    asio::post(currentWorker->ioc, [] { FlushNow(); });
}

void SocketRound::FlushNow() {
    flushPosted = false;
    std::vector<std::shared_ptr<WsLink>> links;
    links.swap(toFlush);
    if (writer) WriteTogether(links);
    else for (auto& l : links) l->Flush();
    // Keep the vector's memory for the next round.
    links.clear();
    if (toFlush.empty()) toFlush.swap(links);
}

// Every link's write in one submission: each link's queue is copied to the
// writer's arena, the kernel writes them all in one system call, and each
// link takes its result. A round with more than the arena holds submits
// again; a link that had more queued while its write was out (by another
// thread) goes in another pass.
void SocketRound::WriteTogether(std::vector<std::shared_ptr<WsLink>>& links) {
    static thread_local std::vector<std::shared_ptr<WsLink>> staged, again;
    static thread_local std::vector<UringWriter::Completion> done;
    std::size_t next = 0;
    int passes = 1;
    while (writer) {
        while (next < links.size()) {
            auto s = links[next]->Stage(*writer, static_cast<std::uint32_t>(staged.size()));
            if (s == WsLink::Staging::Full) break;
            if (s == WsLink::Staging::Staged) staged.push_back(links[next]);
            ++next;
        }
        if (!staged.empty()) {
            done.clear();
            bool ringAlive = writer->Submit(done);
            CountWriteCall();
            for (const UringWriter::Completion& c : done)
                if (staged[c.tag]->Landed(c.result)) again.push_back(staged[c.tag]);
            staged.clear();
            // A ring the kernel stopped answering is given up; this thread
            // writes with sendmsg from here on.
            if (!ringAlive) writer.reset();
            if (next < links.size()) continue;
        }
        if (again.empty() || passes++ == MaxWritePasses) break;
        links.swap(again);
        again.clear();
        next = 0;
    }
    for (; next < links.size(); ++next) links[next]->Flush();
    for (auto& l : again) l->Flush();
    again.clear();
}

void SocketRound::Publish(SocketService& service) {
    service.rooms.PublishCounts(relayCounts);
    if (roundWrites == 0 && roundCalls == 0) return;
    service.rooms.Metrics().writesOut.fetch_add(roundWrites, std::memory_order_relaxed);
    service.rooms.Metrics().bytesOut.fetch_add(roundBytes, std::memory_order_relaxed);
    service.rooms.Metrics().writeCalls.fetch_add(roundCalls, std::memory_order_relaxed);
    roundWrites = roundBytes = roundCalls = 0;
}

CoreLock::~CoreLock() {
    // Whatever the room server queued under the lock went past the bound
    // before this thread could write it; it gets the same second look as
    // the relay's.
    service.rooms.TakeOverBound(relayCounts.slow);
    lock.unlock();
    SocketRound::FlushLater();
    SocketRound::CloseSlowLater(service);
}

}  // namespace net::native
