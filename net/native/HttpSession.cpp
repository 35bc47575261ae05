/*
 * Serves HTTP requests on one connection, one after another, and either answers them or turns the
 * connection into a WebSocket link. DoRead leads to OnRead, which passes plain requests to the
 * router; the answer goes through Respond, or through SendFile and SendChunk for a file, and back
 * to DoRead while the connection is kept alive. The service holds only raw pointers to sessions,
 * so each pending operation's handler carries a shared_ptr that keeps its session alive. Each read
 * or write sets its own deadline first.
 */
#include <utility>

#include "net/native/HttpSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "net/native/SocketService.h"
#include "net/native/WsLink.h"
#include "net/server/HttpRouter.h"

namespace net::native {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

HttpSession::HttpSession(SocketService& service, SocketWorker& worker, tcp::socket&& socket, PendingSlot pending)
    : service(service), worker(worker), stream(std::move(socket)), pending(std::move(pending)) {}

HttpSession::~HttpSession() {
    // After an upgrade the link keeps the place counted in worker.links, so it is given back here
    // only without one.
    if (!upgraded) --worker.links;
    std::lock_guard<std::mutex> lock(service.httpMutex);
    service.httpSessions.erase(this);
}

void HttpSession::Start() {
    {
        std::lock_guard<std::mutex> lock(service.httpMutex);
        service.httpSessions.insert(this);
    }
    DoRead();
}

void HttpSession::CloseSoon() {
    asio::post(stream.get_executor(), [self = shared_from_this()] { self->Close(); });
}

// Errors from the shutdown are dropped because the peer may already be gone. Closing the stream
// ends any pending operation with an error, and its handler then lets go of the session.
void HttpSession::Close() {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.close();
}

void HttpSession::DoRead() {
    // A Beast parser takes one message, so each request gets a new one, while the buffer stays, as
    // it may already hold the start of the next request.
    parser.emplace();
    parser->header_limit(8 * 1024);
    parser->body_limit(service.settings.maxHttpBodyBytes);
    stream.expires_after(std::chrono::milliseconds(service.settings.upgradeTimeoutMs));
    http::async_read(stream, buffer, *parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->OnRead(ec);
    });
}

void HttpSession::OnRead(beast::error_code ec) {
    // The body was not read to its end, so the connection cannot serve another request and is not
    // kept. The version is given as 11, Beast's form of HTTP/1.1, because no request has been
    // released from the parser.
    if (ec == http::error::body_limit) {
        HttpResponse r;
        r.status = 413;
        r.contentType = "application/json";
        r.body = "{\"error\":\"body too large\"}";
        return Respond(std::move(r), false, 11);
    }
    if (ec) {
        if (!IsQuietError(ec)) service.rooms.Metrics().CountError("http");
        return Close();
    }
    http::request<http::string_body> request = parser->release();
    if (websocket::is_upgrade(request)) {
        std::string origin(request[http::field::origin]);
        std::string host(request[http::field::host]);
        if (!HttpRouter::OriginAllowed(origin, host, service.settings.allowOrigins, service.settings.publicHosts)) {
            service.rooms.Metrics().CountError("originRefused");
            service.Log("refused a WebSocket from origin " + origin);
            HttpResponse r;
            r.status = 403;
            r.body = "origin not allowed\n";
            return Respond(std::move(r), false, request.version());
        }
        if (service.stopping) return Close();
        // Bytes the client sent right behind the upgrade request are already in this buffer, so
        // they are copied for the link, which could not read them from the socket again.
        auto early = buffer.cdata();
        std::string earlyBytes(static_cast<const char*>(early.data()), early.size());
        upgraded = true;  // the link is the WebSocket link's now
        std::make_shared<WsLink>(service, worker, stream.release_socket(), std::move(pending))
            ->Start(std::move(request), earlyBytes);
        return;
    }
    HttpRequest plain;
    plain.method = std::string(request.method_string());
    plain.target = std::string(request.target());
    for (const auto& field : request) {
        std::string name(field.name_string());
        // Names are lowered so that lookups need not care about case; the cast is there because
        // tolower is undefined for negative char values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        plain.headers[name] = std::string(field.value());
    }
    plain.body = std::move(request.body());
    plain.remoteAddress = AddressOf(stream.socket());
    // The router never takes the room server's lock; an analytics batch is
    // answered from the writer's thread once stored, so the answer comes
    // back to this session's own thread.
    bool keepAlive = request.keep_alive(), head = plain.method == "HEAD";
    unsigned version = request.version();
    service.router.Handle(plain, [self = shared_from_this(), keepAlive, version, head](HttpResponse response) {
        asio::dispatch(self->stream.get_executor(), [self, keepAlive, version, head, r = std::move(response)]() mutable {
            self->Respond(std::move(r), keepAlive, version, head);
        });
    });
}

void HttpSession::Respond(HttpResponse r, bool keepAlive, unsigned version, bool head) {
    if (!r.file.empty()) return SendFile(std::move(r), keepAlive, version, head);
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), version);
    response->set(http::field::server, "snakes-server");
    response->set(http::field::content_type, r.contentType);
    for (const auto& [name, value] : r.headers) response->set(name, value);
    // Taken before the body is moved out. For a HEAD request with a 120 byte answer the body goes
    // out empty, prepare_payload counts 0 bytes, and content_length puts 120 back.
    std::size_t length = r.body.size();
    response->body() = head ? std::string() : std::move(r.body);
    response->keep_alive(keepAlive && !service.stopping);
    response->prepare_payload();
    if (head) response->content_length(length);
    stream.expires_after(std::chrono::milliseconds(service.settings.upgradeTimeoutMs));
    // The handler holds the response because the write only refers to it and needs it alive until
    // the end.
    http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
        if (ec || !response->keep_alive()) return self->Close();
        self->DoRead();
    });
}

// The header, then the file in chunks, each with the request timeout: a
// client that stops reading holds one chunk of memory and is dropped when
// the timeout passes.
void HttpSession::SendFile(HttpResponse r, bool keepAlive, unsigned version, bool head) {
    file.reset(::open(r.file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        // This answer names no file, so Respond sends it directly instead of coming back here.
        HttpResponse failed;
        failed.status = 500;
        failed.body = "could not read the file\n";
        return Respond(std::move(failed), false, version);
    }
    auto header = std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(r.status), version);
    header->set(http::field::server, "snakes-server");
    header->set(http::field::content_type, r.contentType);
    for (const auto& [name, value] : r.headers) header->set(name, value);
    header->keep_alive(keepAlive && !service.stopping);
    header->content_length(r.fileBytes);
    // HEAD announces the full size but leaves nothing to send, so SendChunk ends the answer at
    // once.
    fileLeft = head ? 0 : r.fileBytes;
    fileOffset = 0;
    stream.expires_after(std::chrono::milliseconds(service.settings.upgradeTimeoutMs));
    http::async_write(stream, *header, [self = shared_from_this(), header](beast::error_code ec, std::size_t) {
        if (ec) return self->Close();
        self->SendChunk(header->keep_alive());
    });
}

void HttpSession::SendChunk(bool keepAlive) {
    if (fileLeft == 0) {
        file.reset();
        if (!keepAlive) return Close();
        return DoRead();
    }
    if (chunk.empty()) chunk.resize(ChunkBytes);
    // With 64 KiB chunks a 150000 byte file goes out as 65536, 65536 and 18928 bytes. A short read
    // is fine, since offset and remainder move by what was really read.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(fileLeft, chunk.size()));
    ssize_t n = ::pread(file.get(), chunk.data(), want, static_cast<off_t>(fileOffset));
    if (n <= 0) {
        // The file shrank or failed under us: the length sent cannot be
        // kept, so the connection ends.
        file.reset();
        return Close();
    }
    fileOffset += static_cast<std::uint64_t>(n);
    fileLeft -= static_cast<std::uint64_t>(n);
    stream.expires_after(std::chrono::milliseconds(service.settings.upgradeTimeoutMs));
    asio::async_write(stream, asio::buffer(chunk.data(), static_cast<std::size_t>(n)),
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                          if (ec) return self->Close();
                          self->SendChunk(keepAlive);
                      });
}

void HttpSession::File::reset(int descriptor) {
    if (fd >= 0) ::close(fd);
    fd = descriptor;
}

void CloseHttpSessions(SocketService& service) {
    // Strong references are gathered here and released after the lock is gone: dropping the last
    // one runs the destructor, which takes httpMutex itself and would deadlock under it.
    std::vector<std::shared_ptr<HttpSession>> open;
    {
        std::lock_guard<std::mutex> lock(service.httpMutex);
        for (HttpSession* s : service.httpSessions) {
            // A session already being destroyed has no owner left to lock.
            if (auto alive = s->weak_from_this().lock()) open.push_back(std::move(alive));
        }
    }
    for (auto& s : open) s->CloseSoon();
}

}  // namespace net::native
