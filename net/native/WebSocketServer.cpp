#include <utility>

#include "net/native/WebSocketServer.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_set>

#include "net/Protocol.h"
#include "net/native/WsFrameReader.h"
#include "net/server/HttpRouter.h"

namespace net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A frame above the room limit is still read whole up to this size, so the
// client gets a clear "tooLarge" and keeps its connection; beyond it the
// link is closed with the WebSocket "message too big" code.
constexpr std::size_t HardFrameLimit = 64 * 1024;
constexpr auto TickPeriod = std::chrono::milliseconds(100);
// Keep-alive pings and the idle timeout are checked this often.
constexpr auto SweepPeriod = std::chrono::milliseconds(250);
constexpr auto StopGrace = std::chrono::seconds(2);

bool IsQuietError(const beast::error_code& ec) {
    return ec == asio::error::operation_aborted || ec == websocket::error::closed || ec == asio::error::eof ||
           ec == beast::error::timeout || ec == asio::error::connection_reset || ec == http::error::end_of_stream ||
           ec == asio::error::broken_pipe || ec == asio::error::not_connected;
}

std::string AddressOf(const tcp::socket& socket) {
    beast::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    return ec ? "unknown" : ep.address().to_string();
}

int ThreadCount(int setting) {
    if (setting > 0) return setting;
    // Eight keep 1000 busy rooms under a millisecond or two; more have not
    // been seen to help.
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

// The room server's lock. The relay's hot path holds it shared, so the
// socket threads relay side by side; everything else holds it alone, and a
// thread waiting to do so goes ahead of new shared holders (joins, closes and
// the timers are rare next to the relay and must not wait behind it).
class RoomServerLock {
public:
    RoomServerLock() {
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &attributes);
        pthread_rwlockattr_destroy(&attributes);
    }
    ~RoomServerLock() { pthread_rwlock_destroy(&lock_); }
    RoomServerLock(const RoomServerLock&) = delete;
    RoomServerLock& operator=(const RoomServerLock&) = delete;
    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

}  // namespace

// Threads: each socket thread runs its own io_context, and a connection
// lives on one of them for its whole life: its reads, timers and closing run
// there. The room server is shared: every call into it is made under
// `core`. Writing is not tied to a thread: the thread that produced frames
// for a connection writes them itself, straight to the socket, once it is
// done with what it had to read (see FlushLater), so a delivery to a
// connection of another thread costs no wake-up. Lock order: core, then a
// connection's `outMutex`.
//
// Handlers capture `this`: the io_contexts are members, so no handler
// outlives the Impl.
class WebSocketServer::Impl {
public:
    class HttpSession;
    class WsSession;

    struct Worker {
        asio::io_context ioc{1};
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
        std::thread thread;
        asio::steady_timer sweep{ioc};
        std::unordered_set<WsSession*> sessions;  // open links of this thread; used on it only
        std::atomic<int> links{0};  // accepted and not yet closed, HTTP or WebSocket
    };

    Impl(ServerSettings s, RoomServer::Clock clock, Logger logger)
        : settings(std::move(s)),
          logger(std::move(logger)),
          workers(static_cast<std::size_t>(ThreadCount(settings.threads))),
          rooms(settings.limits, std::move(clock), MakeRoomLogger()),
          router(settings, rooms.Metrics()),
          acceptor(workers[0].ioc),
          tick(workers[0].ioc),
          graceTimer(workers[0].ioc) {}

    RoomServer::Logger MakeRoomLogger() {
        if (settings.quiet || !logger) return {};
        return [this](std::string_view line) { logger(line); };
    }
    void Log(std::string_view line) {
        if (logger) logger(line);
    }

    bool Listen(std::string& error, bool* addressInUse) {
        if (!router.OpenStore(error)) return false;
        beast::error_code ec;
        auto address = asio::ip::make_address(settings.address, ec);
        if (ec) {
            error = "not an IP address: '" + settings.address + "'";
            return false;
        }
        tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.port));
        acceptor.open(endpoint.protocol(), ec);
        if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (ec) {
            if (addressInUse) *addressInUse = ec == asio::error::address_in_use;
            error = "cannot listen on " + settings.address + ":" + std::to_string(settings.port) + ": " + ec.message();
            acceptor.close();
            return false;
        }
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "cannot listen: " + ec.message();
            return false;
        }
        port = acceptor.local_endpoint().port();
        return true;
    }

    void Run() {
        for (auto& w : workers) w.guard.emplace(w.ioc.get_executor());
        for (std::size_t i = 1; i < workers.size(); ++i)
            workers[i].thread = std::thread([this, &w = workers[i]] { RunWorker(w); });
        DoAccept();
        ScheduleTick();
        RunWorker(workers[0]);
        for (std::size_t i = 1; i < workers.size(); ++i) {
            workers[i].ioc.stop();
            if (workers[i].thread.joinable()) workers[i].thread.join();
        }
    }

    void RunWorker(Worker& w);
    void Sweep(Worker& w);

    void Stop(std::string cause) {
        asio::post(workers[0].ioc, [this, cause] { Shutdown(cause); });
    }

    void Shutdown(const std::string& cause) {
        if (stopping) return;
        stopping = true;
        Log("shutting down: " + cause);
        beast::error_code ec;
        acceptor.close(ec);
        tick.cancel();
        {
            CoreLock lock(*this);
            rooms.Shutdown(cause);
        }
        CloseHttpSessions();
        for (auto& w : workers) w.guard.reset();
        stopDeadline = std::chrono::steady_clock::now() + StopGrace;
        WaitForClosed();
    }

    // Run() ends when every link has closed, or when the grace time is up
    // (whatever has not closed by then is cut).
    void WaitForClosed() {
        bool httpIdle;
        {
            std::lock_guard<std::mutex> lock(httpMutex);
            httpIdle = httpSessions.empty();
        }
        if ((liveWsSessions == 0 && httpIdle) || std::chrono::steady_clock::now() >= stopDeadline) {
            for (auto& w : workers) w.ioc.stop();
            return;
        }
        graceTimer.expires_after(std::chrono::milliseconds(10));
        graceTimer.async_wait([this](beast::error_code) { WaitForClosed(); });
    }

    void DoAccept() {
        Worker& target = ChooseWorker();
        ++target.links;
        acceptor.async_accept(target.ioc, [this, &target](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                --target.links;
                if (!stopping && ec != asio::error::operation_aborted) {
                    CoreLock lock(*this);
                    rooms.Metrics().CountError("accept");
                    // Out of descriptors: wait a moment rather than spin.
                    RetryAcceptLater();
                }
                return;
            }
            asio::post(target.ioc, [this, &target, s = std::make_shared<tcp::socket>(std::move(socket))]() mutable {
                StartHttp(target, std::move(*s));
            });
            DoAccept();
        });
    }

    Worker& ChooseWorker() {
        for (auto& w : workers)
            if (w.links < settings.linksPerThread) return w;
        Worker* least = &workers[0];
        for (auto& w : workers)
            if (w.links < least->links) least = &w;
        return *least;
    }

    void RetryAcceptLater() {
        auto timer = std::make_shared<asio::steady_timer>(workers[0].ioc, std::chrono::milliseconds(50));
        timer->async_wait([this, timer](beast::error_code) {
            if (!stopping) DoAccept();
        });
    }

    void ScheduleTick() {
        tick.expires_after(TickPeriod);
        tick.async_wait([this](beast::error_code ec) {
            if (ec || stopping) return;
            bool due;
            {
                // The look costs a few milliseconds with thousands of links:
                // under the shared lock it holds up nobody's relay.
                std::shared_lock<RoomServerLock> lock(core);
                due = rooms.HasTimersDue();
            }
            if (due) {
                CoreLock lock(*this);
                rooms.Tick();
            }
            ScheduleTick();
        });
    }

    void StartHttp(Worker& worker, tcp::socket socket);
    void CloseHttpSessions();

    // Holds the room server's lock. The frames queued meanwhile are written
    // by this thread once it has handled everything that was ready to read.
    class CoreLock {
    public:
        explicit CoreLock(Impl& impl) : lock(impl.core) {}
        ~CoreLock();

    private:
        std::unique_lock<RoomServerLock> lock;
    };

    // Messages this thread decoded, handed to the room server together under
    // one lock once the thread has read everything that was ready.
    struct Received {
        std::uint64_t connection;
        ClientMessageDecoder::Result result;
        std::size_t frameBytes;
    };
    static thread_local std::vector<Received> received;
    static thread_local bool handOverPosted;
    static thread_local RoomServer::RelayCounts relayCounts;  // published with each sweep
    void HandOverLater();
    void HandOverNow();

    // Links this thread queued frames for, and whether their writing is posted.
    static thread_local std::vector<std::shared_ptr<WsSession>> toFlush;
    static thread_local bool flushPosted;
    static thread_local Worker* currentWorker;
    static thread_local std::uint64_t roundWrites;
    static thread_local std::uint64_t roundBytes;
    void PublishWrites() {
        rooms.PublishCounts(relayCounts);
        if (roundWrites == 0) return;
        rooms.Metrics().writesOut.fetch_add(roundWrites, std::memory_order_relaxed);
        rooms.Metrics().bytesOut.fetch_add(roundBytes, std::memory_order_relaxed);
        roundWrites = roundBytes = 0;
    }
    static thread_local std::uint64_t threadBit;
    static std::uint64_t ThreadBit() { return threadBit; }
    static void FlushLater();
    static void FlushNow();

    // Settings, logger and counters come first: sessions still alive when
    // the io_contexts go touch only what is declared before them.
    ServerSettings settings;
    Logger logger;
    std::mutex httpMutex;
    std::unordered_set<HttpSession*> httpSessions;
    std::atomic<int> liveWsSessions{0};
    std::atomic<int> port{0};
    std::atomic<bool> stopping{false};
    std::chrono::steady_clock::time_point stopDeadline;
    std::deque<Worker> workers;
    RoomServerLock core;
    RoomServer rooms;
    HttpRouter router;
    tcp::acceptor acceptor;
    asio::steady_timer tick;
    asio::steady_timer graceTimer;
};

thread_local std::vector<std::shared_ptr<WebSocketServer::Impl::WsSession>> WebSocketServer::Impl::toFlush;
thread_local bool WebSocketServer::Impl::flushPosted = false;
thread_local std::vector<WebSocketServer::Impl::Received> WebSocketServer::Impl::received;
thread_local bool WebSocketServer::Impl::handOverPosted = false;
thread_local net::RoomServer::RelayCounts WebSocketServer::Impl::relayCounts;
thread_local WebSocketServer::Impl::Worker* WebSocketServer::Impl::currentWorker = nullptr;
thread_local std::uint64_t WebSocketServer::Impl::roundWrites = 0;
thread_local std::uint64_t WebSocketServer::Impl::roundBytes = 0;
// Threads beyond 63 share bits: they then write for each other, which is only slower.
thread_local std::uint64_t WebSocketServer::Impl::threadBit = std::uint64_t(1) << 63;

// One WebSocket connection: the room server's IFramePeer. Beast answers the
// upgrade; after that the link reads and writes frames on the socket itself
// (a server's frames are a 2 to 10 byte header and the payload), so a
// message costs one system call to leave, shared with whatever else is
// queued for the same link, and no composed operation or timer per frame.
class WebSocketServer::Impl::WsSession : public std::enable_shared_from_this<WsSession>, public IFramePeer {
public:
    WsSession(Impl& server, Worker& worker, tcp::socket&& socket)
        : server(server),
          worker(worker),
          upgrade(std::make_unique<websocket::stream<tcp::socket>>(std::move(socket))),
          socket(worker.ioc),
          reader(std::max(HardFrameLimit, server.settings.limits.maxFrameBytes)) {
        ++server.liveWsSessions;
    }
    ~WsSession() override {
        --server.liveWsSessions;
        --worker.links;
    }

    // `early`: bytes the client sent after its upgrade request.
    void Start(http::request<http::string_body> request, std::string_view early) {
        remote = AddressOf(upgrade->next_layer());
        in.assign(early.begin(), early.end());
        inUsed = in.size();
        websocket::stream_base::timeout timeout;
        timeout.handshake_timeout = std::chrono::milliseconds(server.settings.upgradeTimeoutMs);
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        upgrade->set_option(timeout);
        upgrade->set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "snakes-server"); }));
        upgrade->async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
    }

    // Called under the server's lock, from any thread.
    void SendFrame(Frame frame) override {
        std::lock_guard<std::mutex> lock(outMutex);
        if (closing || !socketOpen) return;
        queuedBytes += frame->size();
        Push(std::move(frame), OpText);
    }

    void CloseConnection(std::string_view cause) override {
        std::lock_guard<std::mutex> lock(outMutex);
        if (closing) return;
        connectionId = 0;
        std::uint16_t code = 1000;
        if (cause == Protocol::Causes::TooSlow || cause == Protocol::Causes::Flood) code = 1008;
        else if (cause == Protocol::Causes::ServerShutdown) code = 1001;
        // A client too slow to read gets nothing more: its queue is the
        // problem. Only a frame it has begun to take is finished.
        if (cause == Protocol::Causes::TooSlow) DropQueuedLocked();
        QueueCloseLocked(code, cause);
    }

    std::size_t PendingBytes() const override {
        std::lock_guard<std::mutex> lock(outMutex);
        return queuedBytes;
    }

    // Writes what is queued, on whichever thread queued it.
    void Flush() {
        std::lock_guard<std::mutex> lock(outMutex);
        listedBy &= ~Impl::ThreadBit();
        WriteLocked();
    }

    // On the link's thread, a few times a second: keep-alive pings, the idle
    // timeout and the end of a close handshake the client never answers.
    void Sweep(std::int64_t nowMs) {
        if (!socketOpen) return;
        std::int64_t idleMs = server.settings.idleTimeoutMs;
        if (closeStartedMs >= 0 && nowMs - closeStartedMs >= CloseWaitMs) return CloseSocket();
        if (nowMs - lastHeardMs >= idleMs) return LinkLost(beast::error::timeout);
        if (!pingSent && nowMs - lastHeardMs >= idleMs / 2) {
            pingSent = true;
            std::lock_guard<std::mutex> lock(outMutex);
            if (!closing) PushControlLocked(OpPing, {});
        }
    }

private:
    static constexpr unsigned char OpText = WsFrameReader::OpText;
    static constexpr unsigned char OpClose = WsFrameReader::OpClose;
    static constexpr unsigned char OpPing = WsFrameReader::OpPing;
    static constexpr unsigned char OpPong = WsFrameReader::OpPong;
    static constexpr std::int64_t CloseWaitMs = 2000;
    static constexpr std::size_t ReadChunk = 2048;
    static constexpr std::size_t MaxIov = 64;

    struct Outgoing {
        Frame payload;
        unsigned char header[10];
        unsigned char headerBytes;
        unsigned char opcode;
    };

    static std::int64_t NowMs() {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void Push(Frame frame, unsigned char opcode) {
        Outgoing out;
        out.headerBytes = static_cast<unsigned char>(WsFrameReader::WriteHeader(out.header, opcode, frame->size()));
        out.opcode = opcode;
        out.payload = std::move(frame);
        queue.push_back(std::move(out));
        // Every thread that queues a frame writes it itself at the end of its
        // round, whoever else has the link in its list: a thread that falls
        // behind must not take over the writing for the others.
        if ((listedBy & Impl::ThreadBit()) == 0) {
            listedBy |= Impl::ThreadBit();
            Impl::toFlush.push_back(shared_from_this());
        }
    }

    void PushControlLocked(unsigned char opcode, std::string payload) {
        queuedBytes += payload.size();
        Push(std::make_shared<const std::string>(std::move(payload)), opcode);
        Impl::FlushLater();
    }

    void QueueCloseLocked(std::uint16_t code, std::string_view reason) {
        if (closing) return;
        closing = true;
        std::string payload;
        payload.push_back(static_cast<char>(code >> 8));
        payload.push_back(static_cast<char>(code & 0xFF));
        payload.append(reason.substr(0, 123));
        PushControlLocked(OpClose, std::move(payload));
    }

    void DropQueuedLocked() {
        while (queue.size() > (frontSent > 0 ? 1u : 0u)) {
            queuedBytes -= queue.back().payload->size();
            queue.pop_back();
        }
    }

    // Under outMutex: as much of the queue as the socket takes, in one call
    // for up to MaxIov frames. What it does not take waits for the socket
    // to become writable (on the link's own thread).
    void WriteLocked() {
        while (socketOpen && !waitingWritable && !queue.empty()) {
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
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    WaitWritableLocked();
                    return;
                }
                // The link is broken; its reading side sees that too.
                failed = true;
                DropAllLocked();
                return RunOnOwner([](WsSession& s) { s.CloseSocket(); });
            }
            // Counted per thread and published with each sweep: shared counters
            // bumped by every write of every thread would bounce between cores.
            ++Impl::roundWrites;
            Impl::roundBytes += static_cast<std::uint64_t>(n);
            auto left = static_cast<std::size_t>(n);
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
        // Our close is out: the link ends when the client answers it, at
        // once when the client closed first or broke the protocol.
        if (closeWritten && !closeTimed) {
            closeTimed = true;
            bool endNow = peerClosed || failed;
            RunOnOwner([endNow](WsSession& s) {
                if (endNow) s.CloseSocket();
                else if (s.closeStartedMs < 0) s.closeStartedMs = NowMs();
            });
        }
    }

    void DropAllLocked() {
        queue.clear();
        frontSent = 0;
        queuedBytes = 0;
    }

    void WaitWritableLocked() {
        waitingWritable = true;
        RunOnOwner([](WsSession& s) {
            s.socket.async_wait(tcp::socket::wait_write, [self = s.shared_from_this()](beast::error_code ec) {
                std::lock_guard<std::mutex> lock(self->outMutex);
                self->waitingWritable = false;
                if (!ec) self->WriteLocked();
            });
        });
    }

    // The socket object belongs to the link's thread; other threads only
    // write through its descriptor.
    // Always posted, also on the link's own thread: the caller holds outMutex.
    template <class Work>
    void RunOnOwner(Work work) {
        asio::post(worker.ioc, [self = shared_from_this(), work] { work(*self); });
    }

    void OnAccept(beast::error_code ec) {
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
            CoreLock lock(server);
            connectionId = server.rooms.OpenConnection(*this, info);
        }
        if (inUsed > 0) Consume();
        if (socketOpen) DoRead();
    }

    void DoRead() {
        if (in.size() - inUsed < ReadChunk) in.resize(std::max(inUsed + ReadChunk, in.size() * 2));
        socket.async_read_some(asio::buffer(in.data() + inUsed, in.size() - inUsed),
                               [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->OnRead(ec, n); });
    }

    void OnRead(beast::error_code ec, std::size_t n) {
        if (ec) {
            if (ec == asio::error::operation_aborted) return;
            return LinkLost(ec);
        }
        inUsed += n;
        lastHeardMs = NowMs();
        pingSent = false;
        Consume();
        if (socketOpen) DoRead();
    }

    // Every whole frame received so far; the messages go to the room
    // server under one lock.
    void Consume() {
        std::size_t used = 0;
        if (discarding) {
            inUsed = 0;
            return;
        }
        bool ended = false;
        while (!ended) {
            WsFrameReader::Item item = reader.Next(in.data() + used, inUsed - used, used);
            switch (item.kind) {
            case WsFrameReader::Kind::NeedMore: ended = true; break;
            case WsFrameReader::Kind::Fragment: break;
            case WsFrameReader::Kind::Message:
                // Decoding needs no lock; the room server takes the result
                // with everything else this thread read (see HandOverLater).
                if (std::uint64_t id = connectionId)
                    Impl::received.push_back({id, server.rooms.Decoder().Decode(item.payload), item.payload.size()});
                break;
            case WsFrameReader::Kind::Ping: {
                std::lock_guard<std::mutex> lock(outMutex);
                // A client that pings without reading gets no pongs beyond
                // the outbound bound: they would pile up without limit.
                if (!closing && queuedBytes < server.settings.limits.maxOutboundBytes)
                    PushControlLocked(OpPong, std::string(item.payload));
                break;
            }
            case WsFrameReader::Kind::Pong: break;
            case WsFrameReader::Kind::Close: PeerClosed(item.code); ended = true; break;
            case WsFrameReader::Kind::Error: ProtocolFailure(item); ended = true; break;
            }
        }
        server.HandOverLater();
        if (discarding) {
            inUsed = 0;
            return;
        }
        std::memmove(in.data(), in.data() + used, inUsed - used);
        inUsed -= used;
        // A burst that made the buffer grow does not keep it large.
        if (inUsed == 0 && in.size() > 4 * ReadChunk) {
            in.clear();
            in.shrink_to_fit();
        }
    }

    // The client's close: answered (after what is queued), then the link ends.
    void PeerClosed(std::uint16_t code) {
        discarding = true;
        server.HandOverNow();
        if (std::uint64_t id = connectionId.exchange(0)) {
            CoreLock lock(server);
            server.rooms.ConnectionClosed(id);
        }
        std::lock_guard<std::mutex> lock(outMutex);
        peerClosed = true;
        if (closeWritten) return RunOnOwner([](WsSession& s) { s.CloseSocket(); });
        QueueCloseLocked(code == 1005 ? 1000 : code, "");
    }

    // A frame no client may send: the room server hears of an oversized
    // one, the client gets the close code, and the link ends.
    void ProtocolFailure(const WsFrameReader::Item& item) {
        discarding = true;
        server.HandOverNow();
        if (std::uint64_t id = connectionId.exchange(0)) {
            CoreLock lock(server);
            if (item.code == WsFrameReader::TooBig) server.rooms.ReceiveOversizedFrame(id, HardFrameLimit + 1);
            server.rooms.ConnectionClosed(id);
        }
        std::lock_guard<std::mutex> lock(outMutex);
        failed = true;
        if (closing) {
            if (closeWritten) RunOnOwner([](WsSession& s) { s.CloseSocket(); });
            return;
        }
        DropQueuedLocked();
        const char* reason = item.code == WsFrameReader::TooBig ? "message too big"
                             : item.code == WsFrameReader::BadData ? "invalid text"
                                                                   : "protocol error";
        QueueCloseLocked(item.code, reason);
    }

    // The link went away (or went silent) from the client's side.
    void LinkLost(beast::error_code ec) {
        server.HandOverNow();
        if (std::uint64_t id = connectionId.exchange(0)) {
            CoreLock lock(server);
            server.rooms.ConnectionClosed(id);
            if (!IsQuietError(ec)) server.rooms.Metrics().CountError("socket");
        }
        CloseSocket();
    }

    // On the link's thread only. After this no thread touches the descriptor.
    void CloseSocket() {
        {
            std::lock_guard<std::mutex> lock(outMutex);
            if (!socketOpen) return;
            socketOpen = false;
            closing = true;
            DropAllLocked();
        }
        if (connectionId) server.HandOverNow();
        if (std::uint64_t id = connectionId.exchange(0)) {
            CoreLock lock(server);
            server.rooms.ConnectionClosed(id);
        }
        worker.sessions.erase(this);
        beast::error_code ec;
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }

    Impl& server;
    Worker& worker;
    std::unique_ptr<websocket::stream<tcp::socket>> upgrade;  // until the upgrade is answered
    tcp::socket socket;
    int fd = -1;
    WsFrameReader reader;
    std::vector<char> in;
    std::size_t inUsed = 0;
    std::string remote;
    std::atomic<std::uint64_t> connectionId{0};
    // The link's thread only:
    std::int64_t lastHeardMs = 0;
    std::int64_t closeStartedMs = -1;
    bool pingSent = false;
    bool discarding = false;

    mutable std::mutex outMutex;  // guards everything below
    std::deque<Outgoing> queue;
    std::size_t frontSent = 0;  // bytes of the front frame already written
    std::size_t queuedBytes = 0;  // payload bytes not yet written
    bool socketOpen = true;
    std::uint64_t listedBy = 0;  // the threads whose toFlush holds this link
    bool waitingWritable = false;
    bool closing = false;  // no more frames from the room server
    bool closeWritten = false;
    bool closeTimed = false;
    bool peerClosed = false;
    bool failed = false;
};

WebSocketServer::Impl::CoreLock::~CoreLock() {
    lock.unlock();
    Impl::FlushLater();
}

// Frames queued on this thread are written once everything that was ready
// when it woke has been handled: a link that got several frames meanwhile
// takes them in one write.
void WebSocketServer::Impl::FlushLater() {
    if (flushPosted || toFlush.empty()) return;
    if (!currentWorker) return FlushNow();
    flushPosted = true;
    asio::post(currentWorker->ioc, [] { FlushNow(); });
}

void WebSocketServer::Impl::FlushNow() {
    flushPosted = false;
    std::vector<std::shared_ptr<WsSession>> sessions;
    sessions.swap(toFlush);
    for (auto& s : sessions) s->Flush();
    // Keep the vector's memory for the next round.
    sessions.clear();
    if (toFlush.empty()) toFlush.swap(sessions);
}

void WebSocketServer::Impl::HandOverLater() {
    if (handOverPosted || received.empty()) return;
    if (!currentWorker) return HandOverNow();
    handOverPosted = true;
    asio::post(currentWorker->ioc, [this] { HandOverNow(); });
}

void WebSocketServer::Impl::HandOverNow() {
    handOverPosted = false;
    if (received.empty()) return;
    // The relay first, side by side with the other threads; what it leaves
    // goes in order under the whole lock. Once a message of a connection is
    // left, so are its later ones: the room server sees a connection's
    // messages in the order they came.
    static thread_local std::vector<std::uint64_t> held;
    std::size_t left = 0;
    {
        std::shared_lock<RoomServerLock> lock(core);
        for (Received& r : received) {
            bool heldBack = std::find(held.begin(), held.end(), r.connection) != held.end();
            if (!heldBack && rooms.RelayShared(r.connection, r.result, r.frameBytes, relayCounts)) continue;
            if (!heldBack) held.push_back(r.connection);
            if (&received[left] != &r) received[left] = std::move(r);
            ++left;
        }
    }
    held.clear();
    received.resize(left);
    if (!received.empty() || !relayCounts.slow.empty()) {
        CoreLock lock(*this);
        for (Received& r : received) rooms.ReceiveDecoded(r.connection, std::move(r.result), r.frameBytes);
        if (!relayCounts.slow.empty()) rooms.CloseSlow(relayCounts.slow);
    } else {
        FlushLater();
    }
    received.clear();
}

void WebSocketServer::Impl::RunWorker(Worker& w) {
    currentWorker = &w;
    std::size_t index = 0;
    for (std::size_t i = 0; i < workers.size(); ++i)
        if (&workers[i] == &w) index = i;
    threadBit = std::uint64_t(1) << (index % 63);
    Sweep(w);
    w.ioc.run();
    w.sweep.cancel();
    PublishWrites();
    // Nothing is written after the loop ends; what this thread still holds
    // goes before the server does.
    toFlush.clear();
    flushPosted = false;
    received.clear();
    handOverPosted = false;
    currentWorker = nullptr;
    threadBit = std::uint64_t(1) << 63;
}

void WebSocketServer::Impl::Sweep(Worker& w) {
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    std::vector<std::shared_ptr<WsSession>> open;
    open.reserve(w.sessions.size());
    for (WsSession* s : w.sessions) open.push_back(s->shared_from_this());
    for (auto& s : open) s->Sweep(now);
    PublishWrites();
    w.sweep.expires_after(SweepPeriod);
    w.sweep.async_wait([this, &w](beast::error_code ec) {
        if (!ec) Sweep(w);
    });
}

// A plain HTTP connection; it becomes a WsSession when the client asks for
// the WebSocket upgrade.
class WebSocketServer::Impl::HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Impl& server, Worker& worker, tcp::socket&& socket) : server(server), worker(worker), stream(std::move(socket)) {}
    ~HttpSession() {
        if (!upgraded) --worker.links;
        std::lock_guard<std::mutex> lock(server.httpMutex);
        server.httpSessions.erase(this);
    }

    void Start() {
        {
            std::lock_guard<std::mutex> lock(server.httpMutex);
            server.httpSessions.insert(this);
        }
        DoRead();
    }
    // From the thread that stops the server: the closing runs on the session's own.
    void CloseSoon() {
        asio::post(stream.get_executor(), [self = shared_from_this()] { self->Close(); });
    }

private:
    void Close() {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.close();
    }

    void DoRead() {
        parser.emplace();
        parser->header_limit(8 * 1024);
        parser->body_limit(server.settings.maxHttpBodyBytes);
        stream.expires_after(std::chrono::milliseconds(server.settings.upgradeTimeoutMs));
        http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        if (ec == http::error::body_limit) {
            HttpResponse r;
            r.status = 413;
            r.contentType = "application/json";
            r.body = "{\"error\":\"body too large\"}";
            return Respond(std::move(r), false, 11);
        }
        if (ec) {
            if (!IsQuietError(ec)) {
                CoreLock lock(server);
                server.rooms.Metrics().CountError("http");
            }
            return Close();
        }
        http::request<http::string_body> request = parser->release();
        if (websocket::is_upgrade(request)) {
            std::string origin(request[http::field::origin]);
            std::string host(request[http::field::host]);
            if (!HttpRouter::OriginAllowed(origin, host, server.settings.allowOrigins)) {
                {
                    CoreLock lock(server);
                    server.rooms.Metrics().CountError("originRefused");
                }
                server.Log("refused a WebSocket from origin " + origin);
                HttpResponse r;
                r.status = 403;
                r.body = "origin not allowed\n";
                return Respond(std::move(r), false, request.version());
            }
            if (server.stopping) return Close();
            auto early = buffer.cdata();
            std::string earlyBytes(static_cast<const char*>(early.data()), early.size());
            upgraded = true;  // the link is the WebSocket session's now
            std::make_shared<WsSession>(server, worker, stream.release_socket())->Start(std::move(request), earlyBytes);
            return;
        }
        HttpRequest plain;
        plain.method = std::string(request.method_string());
        plain.target = std::string(request.target());
        for (const auto& field : request) {
            std::string name(field.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            plain.headers[name] = std::string(field.value());
        }
        plain.body = std::move(request.body());
        plain.remoteAddress = AddressOf(stream.socket());
        HttpResponse response;
        {
            // Requests are rare; under the lock they read the counters safely.
            CoreLock lock(server);
            response = server.router.Handle(plain);
        }
        Respond(std::move(response), request.keep_alive(), request.version(), plain.method == "HEAD");
    }

    void Respond(HttpResponse r, bool keepAlive, unsigned version, bool head = false) {
        auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), version);
        response->set(http::field::server, "snakes-server");
        response->set(http::field::content_type, r.contentType);
        for (const auto& [name, value] : r.headers) response->set(name, value);
        std::size_t length = r.body.size();
        response->body() = head ? std::string() : std::move(r.body);
        response->keep_alive(keepAlive && !server.stopping);
        response->prepare_payload();
        if (head) response->content_length(length);
        stream.expires_after(std::chrono::milliseconds(server.settings.upgradeTimeoutMs));
        http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
            if (ec || !response->keep_alive()) return self->Close();
            self->DoRead();
        });
    }

    Impl& server;
    Worker& worker;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    bool upgraded = false;
};

void WebSocketServer::Impl::StartHttp(Worker& worker, tcp::socket socket) {
    std::make_shared<HttpSession>(*this, worker, std::move(socket))->Start();
}

void WebSocketServer::Impl::CloseHttpSessions() {
    std::vector<std::shared_ptr<HttpSession>> open;
    {
        std::lock_guard<std::mutex> lock(httpMutex);
        for (HttpSession* s : httpSessions) {
            // A session already being destroyed has no owner left to lock.
            if (auto alive = s->weak_from_this().lock()) open.push_back(std::move(alive));
        }
    }
    for (auto& s : open) s->CloseSoon();
}

WebSocketServer::WebSocketServer(ServerSettings settings, RoomServer::Clock clock, Logger logger)
    : impl(std::make_unique<Impl>(std::move(settings), std::move(clock), std::move(logger))) {}

WebSocketServer::~WebSocketServer() = default;

bool WebSocketServer::Listen(std::string& error, bool* addressInUse) { return impl->Listen(error, addressInUse); }

int WebSocketServer::Port() const { return impl->port; }

void WebSocketServer::Run() { impl->Run(); }

void WebSocketServer::Stop(std::string_view cause) { impl->Stop(std::string(cause)); }

void WebSocketServer::Post(std::function<void(RoomServer&)> work) {
    asio::post(impl->workers[0].ioc, [impl = impl.get(), work = std::move(work)] {
        Impl::CoreLock lock(*impl);
        work(impl->rooms);
    });
}

}  // namespace net
