#include <utility>

#include "net/native/WebSocketServer.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "net/Protocol.h"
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
// Several queued messages leave in one WebSocket message (a JSON array) of
// at most this size: fewer writes is what makes relaying cheap.
constexpr std::size_t MaxBatchBytes = 16 * 1024;
constexpr auto TickPeriod = std::chrono::milliseconds(100);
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
    unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

}  // namespace

// Threads: each socket thread runs its own io_context, and a connection
// lives on one of them for its whole life, so its handlers never run at the
// same time. The room server is shared: every call into it is made under
// `core`. Frames for a connection on another thread are queued under the
// connection's own lock and the thread is woken once for all connections
// that got something (see Worker::MarkDirty). Lock order: core, then a
// connection's queue, then a worker's list; never the other way round.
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
        std::mutex mutex;
        std::vector<std::shared_ptr<WsSession>> dirty;
        bool drainPosted = false;

        void MarkDirty(std::shared_ptr<WsSession> session);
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
        for (std::size_t i = 1; i < workers.size(); ++i) workers[i].thread = std::thread([&w = workers[i]] { w.ioc.run(); });
        DoAccept();
        ScheduleTick();
        workers[0].ioc.run();
        for (std::size_t i = 1; i < workers.size(); ++i) {
            workers[i].ioc.stop();
            if (workers[i].thread.joinable()) workers[i].thread.join();
        }
    }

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
        Worker& target = workers[nextWorker++ % workers.size()];
        acceptor.async_accept(target.ioc, [this, &target](beast::error_code ec, tcp::socket socket) {
            if (ec) {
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
            {
                CoreLock lock(*this);
                rooms.Tick();
            }
            ScheduleTick();
        });
    }

    void StartHttp(Worker& worker, tcp::socket socket);
    void CloseHttpSessions();

    // Holds the room server's lock. Connections that got frames meanwhile
    // are woken after the lock is released, so no thread waits on the lock
    // while another makes the system calls of a wake-up.
    class CoreLock {
    public:
        explicit CoreLock(Impl& impl) : impl(impl), lock(impl.core) {}
        ~CoreLock();

    private:
        Impl& impl;
        std::unique_lock<std::mutex> lock;
    };
    static thread_local std::vector<std::shared_ptr<WsSession>> wakeLater;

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
    std::size_t nextWorker = 0;
    std::deque<Worker> workers;
    std::mutex core;
    RoomServer rooms;
    HttpRouter router;
    tcp::acceptor acceptor;
    asio::steady_timer tick;
    asio::steady_timer graceTimer;
};

// One WebSocket connection: the room server's IFramePeer. One write is in
// flight at a time; what queues up behind it leaves together.
class WebSocketServer::Impl::WsSession : public std::enable_shared_from_this<WsSession>, public IFramePeer {
public:
    WsSession(Impl& server, Worker& worker, tcp::socket&& socket) : server(server), worker(worker), ws(std::move(socket)) {
        ++server.liveWsSessions;
    }
    ~WsSession() override { --server.liveWsSessions; }

    void Start(http::request<http::string_body> request) {
        remote = AddressOf(ws.next_layer());
        beast::error_code ec;
        ws.next_layer().set_option(tcp::no_delay(true), ec);
        websocket::stream_base::timeout timeout;
        timeout.handshake_timeout = std::chrono::milliseconds(server.settings.upgradeTimeoutMs);
        timeout.idle_timeout = std::chrono::milliseconds(server.settings.idleTimeoutMs);
        timeout.keep_alive_pings = true;
        ws.set_option(timeout);
        ws.read_message_max(std::max(HardFrameLimit, server.settings.limits.maxFrameBytes));
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "snakes-server"); }));
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
    }

    // Called under the server's lock, from any thread.
    void SendFrame(Frame frame) override {
        std::lock_guard<std::mutex> lock(outMutex);
        if (closing) return;
        queuedBytes += frame->size();
        queue.push_back(std::move(frame));
        MarkDirtyLocked();
    }

    void CloseConnection(std::string_view cause) override {
        std::lock_guard<std::mutex> lock(outMutex);
        if (closing) return;
        closing = true;
        closeReason = std::string(cause);
        connectionId = 0;
        // A client too slow to read gets nothing more: its queue is the problem.
        if (cause == Protocol::Causes::TooSlow) {
            queue.clear();
            queuedBytes = inFlightBytes;
        }
        MarkDirtyLocked();
    }

    std::size_t PendingBytes() const override {
        std::lock_guard<std::mutex> lock(outMutex);
        return queuedBytes;
    }

    // On the session's thread, for everything queued since the last flush.
    void Flush() {
        std::unique_lock<std::mutex> lock(outMutex);
        flushPending = false;
        if (writing) return;
        if (queue.empty()) {
            if (closing && !closeSent) {
                closeSent = true;
                writing = true;
                websocket::close_reason reason(websocket::close_code::normal, closeReason);
                if (closeReason == Protocol::Causes::TooSlow || closeReason == Protocol::Causes::Flood)
                    reason.code = websocket::close_code::policy_error;
                else if (closeReason == Protocol::Causes::ServerShutdown)
                    reason.code = websocket::close_code::going_away;
                lock.unlock();
                ws.async_close(reason, [self = shared_from_this()](beast::error_code) {
                    std::lock_guard<std::mutex> lock(self->outMutex);
                    self->writing = false;
                });
            }
            return;
        }
        std::size_t count = 0;
        if (queue.size() == 1 || queue.front()->size() >= MaxBatchBytes) {
            current = queue.front();
            queue.pop_front();
            count = 1;
        } else {
            auto batch = std::make_shared<std::string>();
            batch->reserve(std::min(queuedBytes + queue.size() + 2, MaxBatchBytes + 2));
            batch->push_back('[');
            while (!queue.empty() && count < Protocol::MaxBatch &&
                   (count == 0 || batch->size() + queue.front()->size() + 1 <= MaxBatchBytes)) {
                if (count > 0) batch->push_back(',');
                batch->append(*queue.front());
                queue.pop_front();
                ++count;
            }
            batch->push_back(']');
            current = std::move(batch);
        }
        // Brackets and commas of a batch are not in the count of queued bytes.
        inFlightBytes = count > 1 ? current->size() - count - 1 : current->size();
        writing = true;
        lock.unlock();
        ws.text(true);
        ws.async_write(asio::buffer(*current), [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
            self->OnWrite(ec, bytes);
        });
    }

private:
    void MarkDirtyLocked() {
        if (flushPending) return;
        flushPending = true;
        // Woken once the room server's lock is released (see CoreLock).
        Impl::wakeLater.push_back(shared_from_this());
    }

public:
    Worker& GetWorker() { return worker; }

private:

    void OnAccept(beast::error_code ec) {
        if (ec) return;
        ConnectionInfo info{remote, "ws"};
        {
            CoreLock lock(server);
            connectionId = server.rooms.OpenConnection(*this, info);
        }
        DoRead();
    }

    void DoRead() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            std::uint64_t id = connectionId.exchange(0);
            if (id) {
                CoreLock lock(server);
                if (ec == websocket::error::message_too_big) server.rooms.ReceiveOversizedFrame(id, HardFrameLimit + 1);
                server.rooms.ConnectionClosed(id);
                if (!IsQuietError(ec) && ec != websocket::error::message_too_big) server.rooms.Metrics().CountError("socket");
            }
            return;
        }
        auto data = buffer.cdata();
        std::string_view frame(static_cast<const char*>(data.data()), data.size());
        if (std::uint64_t id = connectionId) {
            // Decoding needs no lock; only handing the result over does.
            ClientMessageDecoder::Result decoded = server.rooms.Decoder().Decode(frame);
            CoreLock lock(server);
            server.rooms.ReceiveDecoded(id, std::move(decoded), frame.size());
        }
        buffer.consume(buffer.size());
        // Reading goes on while closing too: that is how the close handshake ends.
        DoRead();
    }

    void OnWrite(beast::error_code ec, std::size_t bytes) {
        ServerMetrics& metrics = server.rooms.Metrics();
        ++metrics.writesOut;
        metrics.bytesOut += bytes;
        {
            std::lock_guard<std::mutex> lock(outMutex);
            writing = false;
            queuedBytes = queuedBytes > inFlightBytes ? queuedBytes - inFlightBytes : 0;
            inFlightBytes = 0;
            current.reset();
            if (ec) {
                queue.clear();
                queuedBytes = 0;
                return;
            }
        }
        Flush();
    }

    Impl& server;
    Worker& worker;
    // A plain socket below: the WebSocket layer keeps its own timers (the
    // handshake and idle timeouts above), and a timed stream below it would
    // arm and cancel another timer for every frame.
    websocket::stream<tcp::socket> ws;
    beast::flat_buffer buffer;
    std::string remote;
    std::atomic<std::uint64_t> connectionId{0};

    mutable std::mutex outMutex;  // guards everything below
    std::deque<Frame> queue;
    std::shared_ptr<const std::string> current;
    std::size_t queuedBytes = 0;
    std::size_t inFlightBytes = 0;
    bool writing = false;
    bool flushPending = false;
    bool closing = false;
    bool closeSent = false;
    std::string closeReason;
};

thread_local std::vector<std::shared_ptr<WebSocketServer::Impl::WsSession>> WebSocketServer::Impl::wakeLater;

WebSocketServer::Impl::CoreLock::~CoreLock() {
    lock.unlock();
    std::vector<std::shared_ptr<WsSession>> sessions;
    sessions.swap(wakeLater);
    for (auto& s : sessions) s->GetWorker().MarkDirty(std::move(s));
}

void WebSocketServer::Impl::Worker::MarkDirty(std::shared_ptr<WsSession> session) {
    std::lock_guard<std::mutex> lock(mutex);
    dirty.push_back(std::move(session));
    if (drainPosted) return;
    drainPosted = true;
    // Posted, so every frame produced by the current handler (and by other
    // threads meanwhile) leaves in the same write.
    asio::post(ioc, [this] {
        std::vector<std::shared_ptr<WsSession>> sessions;
        {
            std::lock_guard<std::mutex> lock(mutex);
            sessions.swap(dirty);
            drainPosted = false;
        }
        for (auto& s : sessions) s->Flush();
    });
}

// A plain HTTP connection; it becomes a WsSession when the client asks for
// the WebSocket upgrade.
class WebSocketServer::Impl::HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Impl& server, Worker& worker, tcp::socket&& socket) : server(server), worker(worker), stream(std::move(socket)) {}
    ~HttpSession() {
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
            std::make_shared<WsSession>(server, worker, stream.release_socket())->Start(std::move(request));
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
