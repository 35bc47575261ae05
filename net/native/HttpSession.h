#pragma once
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>
#include <optional>

#include "net/server/HttpMessage.h"

namespace net::native {

struct SocketService;
struct SocketWorker;

// A plain HTTP connection: health, metrics, analytics and static files. It
// hands its socket to a WsLink when the client asks for the WebSocket
// upgrade (and its origin is allowed).
//
// Threading. The session lives on one socket thread (`worker`): its reads,
// writes and closing all run there. It registers itself in the service's
// `httpSessions` (under `httpMutex`) so that the thread that stops the
// server can find it; CloseSoon is the one call made from another thread,
// and it only posts the closing to the session's own. A session calls the
// room server under the whole lock, and HTTP routing runs under it too.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(SocketService& service, SocketWorker& worker, boost::asio::ip::tcp::socket&& socket);
    ~HttpSession();

    // On the owner thread: registers the session and reads the first request.
    void Start();
    // Any thread: the closing runs on the session's own.
    void CloseSoon();

private:
    void Close();
    void DoRead();
    void OnRead(boost::system::error_code ec);
    void Respond(HttpResponse r, bool keepAlive, unsigned version, bool head = false);

    SocketService& service;
    SocketWorker& worker;
    boost::beast::tcp_stream stream;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
    bool upgraded = false;
};

// Asks every open HTTP session to close (from the thread that stops the
// server).
void CloseHttpSessions(SocketService& service);

}  // namespace net::native
