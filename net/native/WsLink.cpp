#include <utility>

#include "net/native/WsLink.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/Protocol.h"
#include "net/native/SocketRound.h"
#include "net/native/SocketService.h"
#include "net/native/UringWriter.h"

namespace net::native {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

WsLink::WsLink(SocketService& service, SocketWorker& worker, tcp::socket&& socket, PendingSlot pending)
    : service(service),
      worker(worker),
      upgrade(std::make_unique<websocket::stream<tcp::socket>>(std::move(socket))),
      socket(worker.ioc),
      reader(std::max(HardFrameLimit, service.settings.limits.maxFrameBytes)),
      idleFrames(IdleFrameRate, IdleFrameBurst, NowMs()),
      pending(std::move(pending)) {
    ++service.liveWsSessions;
}

WsLink::~WsLink() {
    --service.liveWsSessions;
    --worker.links;
}

void WsLink::Start(http::request<http::string_body> request, std::string_view early) {
    remote = AddressOf(upgrade->next_layer());
    in.assign(early.begin(), early.end());
    inUsed = in.size();
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = std::chrono::milliseconds(service.settings.upgradeTimeoutMs);
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    upgrade->set_option(timeout);
    upgrade->set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "snakes-server"); }));
    upgrade->async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
}

void WsLink::SendFrame(Frame frame) {
    std::lock_guard<std::mutex> lock(outMutex);
    if (closing || !socketOpen) return;
    queuedBytes += frame->size();
    Push(std::move(frame), OpText);
}

void WsLink::CloseConnection(std::string_view cause) {
    std::lock_guard<std::mutex> lock(outMutex);
    if (closing) return;
    connectionId = 0;
    std::uint16_t code = 1000;
    // 1008, policy violation: the client broke the service's rules.
    if (cause == Protocol::Causes::TooSlow || cause == Protocol::Causes::Flood ||
        cause == Protocol::Causes::ProtocolViolation)
        code = 1008;
    else if (cause == Protocol::Causes::ServerShutdown) code = 1001;
    // A client too slow to read gets nothing more: its queue is the
    // problem. Only a frame it has begun to take is finished.
    if (cause == Protocol::Causes::TooSlow) DropQueuedLocked();
    QueueCloseLocked(code, cause);
}

std::size_t WsLink::PendingBytes() const {
    std::lock_guard<std::mutex> lock(outMutex);
    return queuedBytes;
}

void WsLink::Flush() {
    std::lock_guard<std::mutex> lock(outMutex);
    listedBy &= ~SocketRound::ThreadBit();
    WriteLocked();
}

void WsLink::Sweep(std::int64_t nowMs) {
    if (!socketOpen) return;
    std::int64_t idleMs = service.settings.idleTimeoutMs;
    if (closeStartedMs >= 0 && nowMs - closeStartedMs >= CloseWaitMs) return CloseSocket();
    if (nowMs - lastHeardMs >= idleMs) return LinkLost(beast::error::timeout);
    if (!pingSent && nowMs - lastHeardMs >= idleMs / 2) {
        pingSent = true;
        std::lock_guard<std::mutex> lock(outMutex);
        if (!closing) PushControlLocked(OpPing, {});
    }
}

std::int64_t WsLink::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void WsLink::Push(Frame frame, unsigned char opcode) {
    Outgoing out;
    out.headerBytes = static_cast<unsigned char>(WsFrameReader::WriteHeader(out.header, opcode, frame->size()));
    out.opcode = opcode;
    out.payload = std::move(frame);
    queue.push_back(std::move(out));
    // Every thread that queues a frame writes it itself at the end of its
    // round, whoever else has the link in its list: a thread that falls
    // behind must not take over the writing for the others.
    std::uint64_t bit = SocketRound::ThreadBit();
    if ((listedBy & bit) == 0) {
        listedBy |= bit;
        SocketRound::ListForFlush(shared_from_this());
    }
}

void WsLink::PushControlLocked(unsigned char opcode, std::string payload) {
    queuedBytes += payload.size();
    Push(std::make_shared<const std::string>(std::move(payload)), opcode);
    SocketRound::FlushLater();
}

void WsLink::QueueCloseLocked(std::uint16_t code, std::string_view reason) {
    if (closing) return;
    closing = true;
    std::string payload;
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xFF));
    payload.append(reason.substr(0, 123));
    PushControlLocked(OpClose, std::move(payload));
}

void WsLink::DropQueuedLocked() {
    // Frames a write has begun on, or holds in flight, are finished.
    std::size_t keep = std::max<std::size_t>(frontSent > 0 ? 1u : 0u, inFlightFrames);
    while (queue.size() > keep) {
        queuedBytes -= queue.back().payload->size();
        queue.pop_back();
    }
}

// As much of the queue as the socket takes, in one call for up to MaxIov
// frames. What it does not take waits for the socket to become writable
// (on the owner thread).
void WsLink::WriteLocked() {
    while (socketOpen && !waitingWritable && !inFlight && !queue.empty()) {
        iovec iov[MaxIov * 2];
        std::size_t count = 0;
        std::size_t skip = frontSent;
        for (auto it = queue.begin(); it != queue.end() && count + 2 <= MaxIov * 2; ++it) {
            std::size_t h = it->headerBytes;
            if (skip < h) iov[count++] = {it->header + skip, h - skip};
            std::size_t p = skip > h ? skip - h : 0;
            if (p < it->payload->size())
                iov[count++] = {const_cast<char*>(it->payload->data()) + p, it->payload->size() - p};
            skip = 0;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = count;
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        SocketRound::CountWriteCall();
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                WaitWritableLocked();
                return;
            }
            // The link is broken; its reading side sees that too.
            failed = true;
            DropAllLocked();
            return RunOnOwner([](WsLink& s) { s.CloseSocket(); });
        }
        SocketRound::CountWrite(static_cast<std::uint64_t>(n));
        AdvanceLocked(static_cast<std::size_t>(n));
    }
    AfterWriteLocked();
}

void WsLink::AdvanceLocked(std::size_t left) {
    while (left > 0) {
        Outgoing& front = queue.front();
        std::size_t total = front.headerBytes + front.payload->size();
        if (frontSent + left < total) {
            frontSent += left;
            break;
        }
        left -= total - frontSent;
        frontSent = 0;
        if (front.opcode == OpClose) closeWritten = true;
        queuedBytes -= front.payload->size();
        queue.pop_front();
    }
}

// Our close is out: the link ends when the client answers it, at once
// when the client closed first or broke the protocol.
void WsLink::AfterWriteLocked() {
    if (closeWritten && !closeTimed) {
        closeTimed = true;
        bool endNow = peerClosed || failed;
        RunOnOwner([endNow](WsLink& s) {
            if (endNow) s.CloseSocket();
            else if (s.closeStartedMs < 0) s.closeStartedMs = NowMs();
        });
    }
}

WsLink::Staging WsLink::Stage(UringWriter& writer, std::uint32_t tag) {
    std::lock_guard<std::mutex> lock(outMutex);
    listedBy &= ~SocketRound::ThreadBit();
    if (!socketOpen || waitingWritable || inFlight || queue.empty()) return Staging::Nothing;
    std::size_t space = writer.Space();
    if (space == 0) return Staging::Full;
    std::size_t unsent = 0;
    for (const Outgoing& o : queue) unsent += o.headerBytes + o.payload->size();
    unsent -= frontSent;
    // A link that does not fit waits for a submission of its own, where it
    // goes whole or, beyond the arena, in the arena's first bytes.
    if (unsent > space && !writer.Empty()) return Staging::Full;
    char* out = writer.Next();
    std::size_t copied = 0, frames = 0, skip = frontSent;
    for (auto it = queue.begin(); it != queue.end() && copied < space; ++it, ++frames) {
        std::size_t h = it->headerBytes;
        if (skip < h) {
            std::size_t n = std::min(h - skip, space - copied);
            std::memcpy(out + copied, it->header + skip, n);
            copied += n;
            skip = h;
        }
        std::size_t p = skip - h;
        std::size_t n = std::min(it->payload->size() - p, space - copied);
        std::memcpy(out + copied, it->payload->data() + p, n);
        copied += n;
        skip = 0;
    }
    inFlight = true;
    inFlightFrames = frames;
    inFlightBytes = copied;
    writer.Add(fd, copied, tag);
    return Staging::Staged;
}

bool WsLink::Landed(int result) {
    std::lock_guard<std::mutex> lock(outMutex);
    std::size_t staged = inFlightBytes;
    inFlight = false;
    inFlightFrames = inFlightBytes = 0;
    if (closeWhenLanded) {
        // Closed while the write was out; the descriptor could not go then.
        RunOnOwner([](WsLink& s) { s.CloseDescriptor(); });
        return false;
    }
    if (!socketOpen) return false;
    if (result == -ECANCELED) return true;  // never left: written again
    if (result == -EAGAIN || result == -EWOULDBLOCK) {
        WaitWritableLocked();
        return false;
    }
    if (result < 0) {
        failed = true;
        DropAllLocked();
        RunOnOwner([](WsLink& s) { s.CloseSocket(); });
        return false;
    }
    SocketRound::CountWrite(static_cast<std::uint64_t>(result));
    // Fewer bytes taken than staged means the socket is full: the rest
    // waits for it. All of them: what is left was queued meanwhile, or did
    // not fit the arena, and is staged again.
    AdvanceLocked(static_cast<std::size_t>(result));
    AfterWriteLocked();
    if (queue.empty()) return false;
    if (static_cast<std::size_t>(result) < staged) {
        WaitWritableLocked();
        return false;
    }
    return true;
}

void WsLink::DropAllLocked() {
    queue.clear();
    frontSent = 0;
    queuedBytes = 0;
}

void WsLink::WaitWritableLocked() {
    waitingWritable = true;
    RunOnOwner([](WsLink& s) {
        s.socket.async_wait(tcp::socket::wait_write, [self = s.shared_from_this()](beast::error_code ec) {
            std::lock_guard<std::mutex> lock(self->outMutex);
            self->waitingWritable = false;
            if (!ec) self->WriteLocked();
        });
    });
}

// The socket object belongs to the owner thread; other threads only write
// through its descriptor.
template <class Work>
void WsLink::RunOnOwner(Work work) {
    asio::post(worker.ioc, [self = shared_from_this(), work] { work(*self); });
}

void WsLink::OnAccept(beast::error_code ec) {
    if (ec) {
        upgrade.reset();
        return;
    }
    socket = std::move(upgrade->next_layer());
    upgrade.reset();
    socket.non_blocking(true, ec);
    socket.set_option(tcp::no_delay(true), ec);
    fd = socket.native_handle();
    lastHeardMs = NowMs();
    worker.sessions.insert(this);
    ConnectionInfo info{remote, "ws"};
    {
        CoreLock lock(service);
        connectionId = service.rooms.OpenConnection(*this, info);
    }
    if (inUsed > 0) Consume(in.data(), inUsed);
    if (socketOpen) DoRead();
}

// The link reads the socket itself once it is readable, rather than with
// async_read_some: that reads at once whenever the reactor last saw the
// descriptor ready, and with three members sending to a link at different
// moments about half of those reads found nothing (EAGAIN). Here a read
// that comes back short means the socket is drained, and the next read
// waits for the socket to say it has more (every byte that arrives after
// the read wakes the wait: the wait is queued before this thread looks at
// the network again). A read that fills the buffer may leave more behind:
// it goes on after what the round has queued (the hand-over to the rooms,
// the writes), so one busy link neither holds up the others nor piles up
// messages.
void WsLink::DoRead() {
    socket.async_wait(tcp::socket::wait_read,
                      [self = shared_from_this()](beast::error_code ec) { self->OnReadable(ec); });
}

void WsLink::OnReadable(beast::error_code ec) {
    if (ec) {
        if (ec == asio::error::operation_aborted) return;
        return LinkLost(ec);
    }
    if (!socketOpen) return;
    // Bytes go to the thread's buffer and are decoded there; only a frame
    // cut off at the end of a read is kept by the link, which then reads
    // behind it into its own buffer.
    bool behind = inUsed > 0;
    char* into;
    std::size_t space;
    if (behind) {
        if (in.size() - inUsed < ReadChunk) in.resize(std::max(inUsed + ReadChunk, in.size() * 2));
        into = in.data() + inUsed;
        space = in.size() - inUsed;
    } else {
        into = ThreadReadBuffer();
        space = ThreadReadBytes;
    }
    ssize_t n;
    do n = ::recv(fd, into, space, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n == 0) return LinkLost(asio::error::eof);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return DoRead();
        return LinkLost(beast::error_code(errno, boost::system::system_category()));
    }
    lastHeardMs = NowMs();
    pingSent = false;
    // A thread that was held up (waiting for the room server, starved of a
    // core, stopped) sweeps late: since its sweep was due it has not looked
    // at the network, and what the client sent meanwhile is read now, at
    // once. The room server hears how long that was, once per stretch.
    std::int64_t now = service.rooms.Now();
    std::int64_t unreadFrom = std::max(worker.lastSweepAt + SocketWorker::SweepPeriodMs, unreadToldTo);
    if (now > unreadFrom) unreadMs += now - unreadFrom;
    unreadToldTo = std::max(unreadToldTo, now);
    if (behind) {
        inUsed += static_cast<std::size_t>(n);
        Consume(in.data(), inUsed);
    } else {
        Consume(into, static_cast<std::size_t>(n));
    }
    if (!socketOpen) return;
    if (static_cast<std::size_t>(n) < space) return DoRead();
    asio::post(worker.ioc, [self = shared_from_this()] { self->OnReadable({}); });
}

char* WsLink::ThreadReadBuffer() {
    static thread_local std::unique_ptr<char[]> buffer(new char[ThreadReadBytes]);
    return buffer.get();
}

// Every whole frame received so far; the messages go to the room server
// under one lock.
void WsLink::Consume(char* data, std::size_t size) {
    std::size_t used = 0;
    if (discarding) {
        ReleaseInput();
        return;
    }
    bool ended = false;
    while (!ended) {
        WsFrameReader::Item item = reader.Next(data + used, size - used, used);
        switch (item.kind) {
        case WsFrameReader::Kind::NeedMore: ended = true; break;
        case WsFrameReader::Kind::Fragment:
            if (!TakeIdleFrame()) ended = true;
            break;
        case WsFrameReader::Kind::Message:
            // Decoding needs no lock; the room server takes the result with
            // everything else this thread read (see SocketRound).
            if (std::uint64_t id = connectionId) {
                ClientMessageDecoder::Result result = service.rooms.Decoder().Decode(item.payload);
                // Past the hello the link no longer counts among its
                // address's pending ones.
                if (pending.Held())
                    for (const ClientMessage& m : result.messages)
                        if (m.op == ClientMessage::Op::Hello) pending.Release();
                SocketRound::Received(id, std::move(result), item.payload.size(), std::exchange(unreadMs, 0));
            }
            break;
        case WsFrameReader::Kind::Ping: {
            if (!TakeIdleFrame()) {
                ended = true;
                break;
            }
            std::lock_guard<std::mutex> lock(outMutex);
            // A client that pings without reading gets no pongs beyond the
            // outbound bound: they would pile up without limit.
            if (!closing && queuedBytes < service.settings.limits.maxOutboundBytes)
                PushControlLocked(OpPong, std::string(item.payload));
            break;
        }
        case WsFrameReader::Kind::Pong:
            if (!TakeIdleFrame()) ended = true;
            break;
        case WsFrameReader::Kind::Close: PeerClosed(item.code); ended = true; break;
        case WsFrameReader::Kind::Error: ProtocolFailure(item); ended = true; break;
        }
    }
    SocketRound::HandOverLater(service);
    if (discarding || used == size) return ReleaseInput();
    // A frame cut off at the end of the read waits in the link's buffer.
    if (data == in.data()) {
        std::memmove(in.data(), in.data() + used, size - used);
        inUsed = size - used;
    } else {
        in.assign(data + used, data + size);
        inUsed = in.size();
    }
}

// A link with no frame half read holds no input buffer: most links are
// idle most of the time, and each would otherwise keep its own.
void WsLink::ReleaseInput() {
    inUsed = 0;
    std::vector<char>().swap(in);
}

// Pings, pongs and the fragments of a message carry no message for the
// rooms, so the room server's rate never sees them; they have a budget of
// their own here. A client over it is closed with 1008.
bool WsLink::TakeIdleFrame() {
    if (idleFrames.TryTake(1, lastHeardMs)) return true;
    WsFrameReader::Item flood;
    flood.kind = WsFrameReader::Kind::Error;
    flood.code = PolicyViolation;
    ProtocolFailure(flood);
    return false;
}

// The client's close: answered (after what is queued), then the link ends.
void WsLink::PeerClosed(std::uint16_t code) {
    discarding = true;
    SocketRound::HandOverNow(service);
    if (std::uint64_t id = connectionId.exchange(0)) {
        CoreLock lock(service);
        service.rooms.ConnectionClosed(id);
    }
    std::lock_guard<std::mutex> lock(outMutex);
    peerClosed = true;
    if (closeWritten) return RunOnOwner([](WsLink& s) { s.CloseSocket(); });
    QueueCloseLocked(code == 1005 ? 1000 : code, "");
}

// A frame no client may send: the room server hears of an oversized one,
// the client gets the close code, and the link ends.
void WsLink::ProtocolFailure(const WsFrameReader::Item& item) {
    discarding = true;
    SocketRound::HandOverNow(service);
    // Counted by what the client did wrong, not as a close of its own.
    const char* cause = item.code == WsFrameReader::TooBig      ? "wsMessageTooBig"
                        : item.code == WsFrameReader::BadData   ? "wsInvalidText"
                        : item.code == PolicyViolation          ? "wsControlFlood"
                                                                : "wsProtocolError";
    if (std::uint64_t id = connectionId.exchange(0)) {
        CoreLock lock(service);
        if (item.code == WsFrameReader::TooBig) service.rooms.ReceiveOversizedFrame(id, HardFrameLimit + 1);
        service.rooms.ConnectionFailed(id, cause);
    }
    std::lock_guard<std::mutex> lock(outMutex);
    failed = true;
    if (closing) {
        if (closeWritten) RunOnOwner([](WsLink& s) { s.CloseSocket(); });
        return;
    }
    DropQueuedLocked();
    const char* reason = item.code == WsFrameReader::TooBig      ? "message too big"
                         : item.code == WsFrameReader::BadData   ? "invalid text"
                         : item.code == PolicyViolation          ? "too many control frames"
                                                                 : "protocol error";
    QueueCloseLocked(item.code, reason);
}

// The link went away (or went silent) from the client's side.
void WsLink::LinkLost(beast::error_code ec) {
    SocketRound::HandOverNow(service);
    if (std::uint64_t id = connectionId.exchange(0)) {
        CoreLock lock(service);
        service.rooms.ConnectionClosed(id);
        if (!IsQuietError(ec)) service.rooms.Metrics().CountError("socket");
    }
    CloseSocket();
}

// On the owner thread only. After this no thread starts a write to the
// descriptor; one already out keeps it open until it lands.
void WsLink::CloseSocket() {
    bool held;
    {
        std::lock_guard<std::mutex> lock(outMutex);
        if (!socketOpen) return;
        socketOpen = false;
        closing = true;
        DropAllLocked();
        held = closeWhenLanded = inFlight;
    }
    if (connectionId) SocketRound::HandOverNow(service);
    if (std::uint64_t id = connectionId.exchange(0)) {
        CoreLock lock(service);
        service.rooms.ConnectionClosed(id);
    }
    worker.sessions.erase(this);
    if (!held) CloseDescriptor();
}

void WsLink::CloseDescriptor() {
    beast::error_code ec;
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

}  // namespace net::native
