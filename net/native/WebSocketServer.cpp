#include <utility>

#include "net/native/WebSocketServer.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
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

std::string RemoteOf(const tcp::socket& socket) {
    beast::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    if (ec) return "unknown";
    return ep.address().to_string() + ":" + std::to_string(ep.port());
}

std::string AddressOf(const tcp::socket& socket) {
    beast::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    return ec ? "unknown" : ep.address().to_string();
}

}  // namespace

// Handlers capture `this`: the io_context is a member, so no handler
// outlives the Impl.
class WebSocketServer::Impl {
public:
    Impl(ServerSettings s, RoomServer::Clock clock, Logger logger)
        : settings(std::move(s)),
          logger(std::move(logger)),
          rooms(settings.limits, std::move(clock), MakeRoomLogger()),
          router(settings, rooms.Metrics()),
          acceptor(ioc),
          tick(ioc),
          graceTimer(ioc) {}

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
        DoAccept();
        ScheduleTick();
        ioc.run();
    }

    void Stop(std::string cause) {
        asio::post(ioc, [this, cause] { Shutdown(cause); });
    }

    void Shutdown(const std::string& cause) {
        if (stopping) return;
        stopping = true;
        Log("shutting down: " + cause);
        beast::error_code ec;
        acceptor.close(ec);
        tick.cancel();
        rooms.Shutdown(cause);
        CloseHttpSessions();
        stopDeadline = std::chrono::steady_clock::now() + StopGrace;
        WaitForClosed();
    }

    // Run() ends when every link has closed, or when the grace time is up
    // (whatever has not closed by then is cut).
    void WaitForClosed() {
        if ((liveWsSessions == 0 && httpSessions.empty()) || std::chrono::steady_clock::now() >= stopDeadline) {
            ioc.stop();
            return;
        }
        graceTimer.expires_after(std::chrono::milliseconds(10));
        graceTimer.async_wait([this](beast::error_code) { WaitForClosed(); });
    }

    void DoAccept() {
        acceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                if (!stopping && ec != asio::error::operation_aborted) {
                    rooms.Metrics().CountError("accept");
                    // Out of descriptors: wait a moment rather than spin.
                    RetryAcceptLater();
                }
                return;
            }
            StartHttp(std::move(socket));
            DoAccept();
        });
    }

    void RetryAcceptLater() {
        auto timer = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(50));
        timer->async_wait([this, timer](beast::error_code) {
            if (!stopping) DoAccept();
        });
    }

    void ScheduleTick() {
        tick.expires_after(TickPeriod);
        tick.async_wait([this](beast::error_code ec) {
            if (ec || stopping) return;
            rooms.Tick();
            ScheduleTick();
        });
    }

    void StartHttp(tcp::socket socket);
    void CloseHttpSessions();

    class HttpSession;
    class WsSession;

    // Sessions still alive when the io_context goes touch only what is
    // declared before it.
    ServerSettings settings;
    Logger logger;
    std::unordered_set<HttpSession*> httpSessions;
    int liveWsSessions = 0;
    std::atomic<int> port{0};
    bool stopping = false;
    std::chrono::steady_clock::time_point stopDeadline;
    asio::io_context ioc{1};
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
    WsSession(Impl& server, tcp::socket&& socket) : server(server), ws(std::move(socket)) { ++server.liveWsSessions; }
    ~WsSession() override { --server.liveWsSessions; }

    void Start(http::request<http::string_body> request) {
        remote = AddressOf(beast::get_lowest_layer(ws).socket());
        beast::get_lowest_layer(ws).expires_never();
        beast::error_code ec;
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ec);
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

    void SendFrame(Frame frame) override {
        if (closing) return;
        queuedBytes += frame->size();
        queue.push_back(std::move(frame));
        ScheduleFlush();
    }

    void CloseConnection(std::string_view cause) override {
        if (closing) return;
        closing = true;
        closeReason = std::string(cause);
        connectionId = 0;
        // A client too slow to read gets nothing more: its queue is the problem.
        if (cause == Protocol::Causes::TooSlow) {
            queue.clear();
            queuedBytes = inFlightBytes;
        }
        ScheduleFlush();
    }

    std::size_t PendingBytes() const override { return queuedBytes; }

private:
    void OnAccept(beast::error_code ec) {
        if (ec) return;
        ConnectionInfo info{remote, "ws"};
        connectionId = server.rooms.OpenConnection(*this, info);
        DoRead();
    }

    void DoRead() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big && connectionId)
                server.rooms.ReceiveOversizedFrame(connectionId, HardFrameLimit + 1);
            if (connectionId) {
                std::uint64_t id = connectionId;
                connectionId = 0;
                server.rooms.ConnectionClosed(id);
            }
            closing = true;
            if (!IsQuietError(ec) && ec != websocket::error::message_too_big) server.rooms.Metrics().CountError("socket");
            return;
        }
        auto data = buffer.cdata();
        std::string_view frame(static_cast<const char*>(data.data()), data.size());
        if (connectionId) server.rooms.ReceiveFrame(connectionId, frame);
        buffer.consume(buffer.size());
        // Reading goes on while closing too: that is how the close handshake ends.
        DoRead();
    }

    void ScheduleFlush() {
        if (writing || flushPosted) return;
        flushPosted = true;
        // Posted, so every message produced by the current handler leaves
        // in the same write.
        asio::post(ws.get_executor(), [self = shared_from_this()] {
            self->flushPosted = false;
            self->Flush();
        });
    }

    void Flush() {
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
                ws.async_close(reason, [self = shared_from_this()](beast::error_code) { self->writing = false; });
            }
            return;
        }
        if (queue.size() == 1 || queue.front()->size() >= MaxBatchBytes) {
            current = queue.front();
            queue.pop_front();
            batchedCount = 1;
        } else {
            auto batch = std::make_shared<std::string>();
            batch->reserve(std::min(queuedBytes + queue.size() + 2, MaxBatchBytes + 2));
            batch->push_back('[');
            batchedCount = 0;
            while (!queue.empty() && batchedCount < Protocol::MaxBatch &&
                   (batchedCount == 0 || batch->size() + queue.front()->size() + 1 <= MaxBatchBytes)) {
                if (batchedCount > 0) batch->push_back(',');
                batch->append(*queue.front());
                queue.pop_front();
                ++batchedCount;
            }
            batch->push_back(']');
            current = std::move(batch);
        }
        writing = true;
        inFlightBytes = 0;
        ws.text(true);
        ws.async_write(asio::buffer(*current), [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
            self->OnWrite(ec, bytes);
        });
    }

    void OnWrite(beast::error_code ec, std::size_t bytes) {
        writing = false;
        ServerMetrics& metrics = server.rooms.Metrics();
        ++metrics.writesOut;
        metrics.bytesOut += bytes;
        // Brackets and commas of a batch are not in the count of queued bytes.
        std::size_t payload = batchedCount > 1 ? current->size() - batchedCount - 1 : current->size();
        queuedBytes = queuedBytes > payload ? queuedBytes - payload : 0;
        current.reset();
        if (ec) {
            queue.clear();
            queuedBytes = 0;
            return;
        }
        Flush();
    }

    Impl& server;
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::string remote;
    std::uint64_t connectionId = 0;
    std::deque<Frame> queue;
    std::shared_ptr<const std::string> current;
    std::size_t batchedCount = 0;
    std::size_t queuedBytes = 0;
    std::size_t inFlightBytes = 0;
    bool writing = false;
    bool flushPosted = false;
    bool closing = false;
    bool closeSent = false;
    std::string closeReason;
};

// A plain HTTP connection; it becomes a WsSession when the client asks for
// the WebSocket upgrade.
class WebSocketServer::Impl::HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Impl& server, tcp::socket&& socket) : server(server), stream(std::move(socket)) {}
    ~HttpSession() { server.httpSessions.erase(this); }

    void Start() {
        server.httpSessions.insert(this);
        DoRead();
    }
    void Close() {
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.close();
    }

private:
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
            if (!IsQuietError(ec)) server.rooms.Metrics().CountError("http");
            return Close();
        }
        http::request<http::string_body> request = parser->release();
        if (websocket::is_upgrade(request)) {
            std::string origin(request[http::field::origin]);
            std::string host(request[http::field::host]);
            if (!HttpRouter::OriginAllowed(origin, host, server.settings.allowOrigins)) {
                server.rooms.Metrics().CountError("originRefused");
                server.Log("refused a WebSocket from origin " + origin);
                HttpResponse r;
                r.status = 403;
                r.body = "origin not allowed\n";
                return Respond(std::move(r), false, request.version());
            }
            if (server.stopping) return Close();
            std::make_shared<WsSession>(server, stream.release_socket())->Start(std::move(request));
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
        Respond(server.router.Handle(plain), request.keep_alive(), request.version(), plain.method == "HEAD");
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
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
};

void WebSocketServer::Impl::StartHttp(tcp::socket socket) {
    std::make_shared<HttpSession>(*this, std::move(socket))->Start();
}

void WebSocketServer::Impl::CloseHttpSessions() {
    std::vector<HttpSession*> open(httpSessions.begin(), httpSessions.end());
    for (HttpSession* s : open) s->Close();
}

WebSocketServer::WebSocketServer(ServerSettings settings, RoomServer::Clock clock, Logger logger)
    : impl(std::make_unique<Impl>(std::move(settings), std::move(clock), std::move(logger))) {}

WebSocketServer::~WebSocketServer() = default;

bool WebSocketServer::Listen(std::string& error, bool* addressInUse) { return impl->Listen(error, addressInUse); }

int WebSocketServer::Port() const { return impl->port; }

void WebSocketServer::Run() { impl->Run(); }

void WebSocketServer::Stop(std::string_view cause) { impl->Stop(std::string(cause)); }

void WebSocketServer::Post(std::function<void(RoomServer&)> work) {
    asio::post(impl->ioc, [impl = impl.get(), work = std::move(work)] { work(impl->rooms); });
}

}  // namespace net
