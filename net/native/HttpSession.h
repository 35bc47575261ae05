#pragma once
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <memory>
#include <vector>
#include <optional>

#include "net/native/SocketService.h"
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
// and it only posts the closing to the session's own. A session never takes
// the room server's lock: the router reads atomic counters, the analytics
// writer answers from its own thread (the answer is posted back here), and
// a static file is streamed from disk a chunk at a time.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(SocketService& service, SocketWorker& worker, boost::asio::ip::tcp::socket&& socket, PendingSlot pending);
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
    void SendFile(HttpResponse r, bool keepAlive, unsigned version, bool head);
    void SendChunk(bool keepAlive);

    // An open file descriptor, closed when replaced or destroyed.
    class File {
    public:
        File() = default;
        ~File() { reset(); }
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        void reset(int descriptor = -1);
        int get() const { return fd; }
        explicit operator bool() const { return fd >= 0; }

    private:
        int fd = -1;
    };
    static constexpr std::size_t ChunkBytes = 64 * 1024;

    SocketService& service;
    SocketWorker& worker;
    boost::beast::tcp_stream stream;
    boost::beast::flat_buffer buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
    bool upgraded = false;
    PendingSlot pending;  // until the link says hello, over WebSocket
    File file;  // the static file being sent
    std::uint64_t fileOffset = 0, fileLeft = 0;
    std::vector<char> chunk;
};

// Asks every open HTTP session to close (from the thread that stops the
// server).
void CloseHttpSessions(SocketService& service);

}  // namespace net::native
