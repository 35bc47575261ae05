/*
 * A WebSocket client that lives on its caller's thread: handlers run only while a call such as
 * Service() polls the io_context, so the owner must call Service() regularly for anything to
 * progress. Connect() resolves, connects and shakes hands in a chain of handlers, after which one
 * read is kept pending and fills the inbox that Receive() empties. Send() queues frames and
 * Flush() writes them one message at a time. State, close kind and detail record how the link
 * ended, and late handlers check the state so they do not overwrite it.
 */
#include <utility>

#include "net/native/WebSocketTransport.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <optional>

#include "net/Protocol.h"

namespace net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// 4 << 20 is 4,194,304 bytes. A larger message fails the read, which ends the link as Lost.
constexpr std::size_t MaxIncomingBytes = 4 << 20;
// Limits the TCP connect alone: the name lookup before it is not covered, and the handshake has
// its own limit.
constexpr auto ConnectTimeout = std::chrono::seconds(5);

struct Url {
    std::string host;
    std::string port;
    std::string path = "/";
};

bool ParseUrl(std::string text, Url& url) {
    if (text.rfind("ws://", 0) == 0) text = text.substr(5);
    else if (text.find("://") != std::string::npos) return false;
    std::size_t slash = text.find('/');
    if (slash != std::string::npos) {
        url.path = text.substr(slash);
        text = text.substr(0, slash);
    }
    if (!text.empty() && text[0] == '[') {
        std::size_t close = text.find(']');
        if (close == std::string::npos) return false;
        url.host = text.substr(1, close - 1);
        text = text.substr(close + 1);
        url.port = text.size() > 1 && text[0] == ':' ? text.substr(1) : std::to_string(Protocol::DefaultPort);
    } else {
        // The last colon starts the port, which is why an IPv6 address needs its brackets.
        std::size_t colon = text.rfind(':');
        url.host = colon == std::string::npos ? text : text.substr(0, colon);
        url.port = colon == std::string::npos ? std::to_string(Protocol::DefaultPort) : text.substr(colon + 1);
    }
    // "box:" ends here with an empty port and is refused.
    return !url.host.empty() && !url.port.empty();
}

}  // namespace

class WebSocketTransport::Impl {
public:
    Impl(std::string url, std::size_t maxFrameBytes, bool batch)
        : url(std::move(url)), maxFrameBytes(maxFrameBytes), batch(batch) {}

    ~Impl() {
        // Pending handlers refer to this object: end them before it goes.
        Cut();
        ioc.poll();
    }

    void Connect() {
        if (state == State::Connecting || state == State::Open) return;
        // Reset() runs the old stream's aborted handlers, so it must come before the state turns
        // Connecting; otherwise they would pass for the new attempt's failure.
        Reset();
        // Set before the first Fail(), which does nothing while the state is still Closed from an
        // earlier link.
        state = State::Connecting;
        Url parsed;
        if (!ParseUrl(url, parsed)) return Fail(CloseKind::ConnectFailed, "not a ws:// address: " + url);
        host = parsed.host + ":" + parsed.port;
        path = parsed.path;
        beast::error_code ec;
        tcp::resolver resolver(ioc);
        // Numeric hosts need no lookup; others are looked up here, at once,
        // since an asynchronous lookup would start a thread.
        auto results = resolver.resolve(parsed.host, parsed.port, ec);
        if (ec || results.empty()) return Fail(CloseKind::ConnectFailed, "cannot resolve " + host + ": " + ec.message());
        ws.emplace(ioc);
        // The limit applies to operations started after it, so it is set before async_connect.
        beast::get_lowest_layer(*ws).expires_after(ConnectTimeout);
        beast::get_lowest_layer(*ws).async_connect(results, [this](beast::error_code ec, const tcp::endpoint&) {
            OnConnect(ec);
        });
    }

    // True means the frame was queued, not that it was delivered.
    bool Send(std::string frame) {
        if (state != State::Open) return false;
        queue.push_back(std::move(frame));
        Flush();
        return true;
    }

    void Service() {
        // An io_context that ran out of work counts as stopped, and poll() would then run nothing.
        if (ioc.stopped()) ioc.restart();
        ioc.poll();
    }

    // Does not look at the state: frames that arrived before a close can still be taken until the
    // next Connect() clears them.
    bool Receive(std::string& frame) {
        if (inbox.empty()) return false;
        frame = std::move(inbox.front());
        inbox.pop_front();
        return true;
    }

    // The state turns Closed at once, without waiting for the peer; the closing handshake goes on
    // in later Service() calls. Frames still queued are dropped.
    void Close() {
        if (state == State::Open && ws && !closing) {
            closing = true;
            queue.clear();
            // With a write in flight, its handler starts the close instead.
            if (!writing) StartClose();
        } else if (state == State::Connecting) {
            Cut();
        }
        if (state == State::Open || state == State::Connecting) {
            state = State::Closed;
            closeKind = CloseKind::ByClient;
        }
        Service();
    }

    void Drop() {
        if (state != State::Open) return;
        Cut();
        // Set before the poll, so the aborted read finds the link no longer open and leaves
        // "dropped" in place.
        state = State::Closed;
        closeKind = CloseKind::Lost;
        detail = "dropped";
        ioc.poll();
    }

    State state = State::Idle;
    CloseKind closeKind = CloseKind::None;
    std::string detail;

private:
    void Reset() {
        Cut();
        // The aborted handlers run here, while the stream they use still exists; ws.reset() must
        // come after.
        ioc.poll();
        ioc.restart();
        ws.reset();
        queue.clear();
        inbox.clear();
        writing = false;
        closing = false;
        closeKind = CloseKind::None;
        detail.clear();
    }

    // Closing the socket cancels what is pending, but those handlers run only in a later poll. The
    // shutdown's error is ignored, as the socket may not be connected.
    void Cut() {
        if (!ws) return;
        beast::error_code ec;
        beast::get_lowest_layer(*ws).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(*ws).close();
    }

    void Fail(CloseKind kind, std::string why) {
        // The first cause wins: later errors of the same link change nothing.
        if (state == State::Closed) return;
        state = State::Closed;
        closeKind = kind;
        detail = std::move(why);
        Cut();
    }

    void OnConnect(beast::error_code ec) {
        // Close() may have come while the connect was pending.
        if (state != State::Connecting) return;
        if (ec) return Fail(CloseKind::ConnectFailed, "cannot connect to " + host + ": " + ec.message());
        beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true), ec);
        // The WebSocket stream keeps its own timeouts from here on; the connect limit left running
        // would cut a healthy link.
        beast::get_lowest_layer(*ws).expires_never();
        websocket::stream_base::timeout timeout;
        timeout.handshake_timeout = std::chrono::seconds(10);
        // With pings on, Beast sends one after half of this time in silence, so about 15 seconds,
        // and gives the link up at 30.
        timeout.idle_timeout = std::chrono::seconds(30);
        timeout.keep_alive_pings = true;
        ws->set_option(timeout);
        ws->read_message_max(MaxIncomingBytes);
        ws->set_option(websocket::stream_base::decorator(
            [](websocket::request_type& req) { req.set(beast::http::field::user_agent, "snakes-client"); }));
        ws->async_handshake(host, path, [this](beast::error_code ec) {
            if (state != State::Connecting) return;
            if (ec) return Fail(CloseKind::ConnectFailed, "WebSocket handshake with " + host + " failed: " + ec.message());
            state = State::Open;
            DoRead();
            Flush();
        });
    }

    // Each message read starts the next read; the first error ends the chain. After Close() or
    // Drop() an error is expected and is not reported.
    void DoRead() {
        ws->async_read(buffer, [this](beast::error_code ec, std::size_t) {
            if (ec) {
                if (state == State::Open) {
                    if (ec == websocket::error::closed) {
                        auto reason = ws->reason();
                        Fail(CloseKind::ByPeer, std::string(reason.reason.c_str()));
                    } else {
                        Fail(CloseKind::Lost, ec.message());
                    }
                }
                return;
            }
            // A flat_buffer holds the message in one piece, so a single copy takes it whole.
            auto data = buffer.cdata();
            inbox.emplace_back(static_cast<const char*>(data.data()), data.size());
            buffer.consume(buffer.size());
            DoRead();
        });
    }

    // One write in flight; what queued up behind it leaves as one batch.
    void Flush() {
        // Frames sent during a write wait in the queue until its handler calls Flush() again.
        if (writing || state != State::Open || closing || queue.empty()) return;
        if (queue.size() == 1 || !batch) {
            current = std::move(queue.front());
            queue.pop_front();
        } else {
            current.clear();
            current.push_back('[');
            std::size_t count = 0;
            // The 2 stands for the comma and the closing bracket. With a limit of 20 and a first
            // frame of 9, current holds 10 bytes: a second frame of 8 fits exactly (10 + 8 + 2),
            // one of 9 waits. The first frame goes in whatever its size, or the queue would never
            // shrink.
            while (!queue.empty() && count < Protocol::MaxBatch &&
                   (count == 0 || current.size() + queue.front().size() + 2 <= maxFrameBytes)) {
                if (count > 0) current.push_back(',');
                current += queue.front();
                queue.pop_front();
                ++count;
            }
            current.push_back(']');
        }
        writing = true;
        ws->text(true);
        ws->async_write(asio::buffer(current), [this](beast::error_code ec, std::size_t) {
            writing = false;
            if (ec) {
                if (state == State::Open) Fail(CloseKind::Lost, ec.message());
                return;
            }
            if (closing) return StartClose();
            Flush();
        });
    }

    void StartClose() {
        // The socket is cut whether or not the peer answered the close.
        ws->async_close(websocket::close_code::normal, [this](beast::error_code) { Cut(); });
    }

    std::string url;
    std::size_t maxFrameBytes;
    bool batch;
    std::string host;
    std::string path;
    // The hint of 1 says a single thread runs it. Declared before ws, so the stream is destroyed
    // first.
    asio::io_context ioc{1};
    // Made anew by each Connect(), and empty before the first.
    std::optional<websocket::stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    std::deque<std::string> queue;
    std::deque<std::string> inbox;
    // The bytes of the write in flight: async_write does not copy them, so they must stay
    // untouched while `writing` is set.
    std::string current;
    bool writing = false;
    bool closing = false;
};

WebSocketTransport::WebSocketTransport(std::string url, std::size_t maxFrameBytes, bool batch)
    : impl(std::make_unique<Impl>(std::move(url), maxFrameBytes, batch)) {}

WebSocketTransport::~WebSocketTransport() = default;

void WebSocketTransport::Connect() { impl->Connect(); }
bool WebSocketTransport::Send(std::string frame) { return impl->Send(std::move(frame)); }
void WebSocketTransport::Service() { impl->Service(); }
bool WebSocketTransport::Receive(std::string& frame) { return impl->Receive(frame); }
void WebSocketTransport::Close() { impl->Close(); }
ITransport::State WebSocketTransport::GetState() const { return impl->state; }
ITransport::CloseKind WebSocketTransport::GetCloseKind() const { return impl->closeKind; }
// Empty after a Close() by this side, which sets only the kind.
std::string WebSocketTransport::CloseDetail() const { return impl->detail; }
void WebSocketTransport::Drop() { impl->Drop(); }

}  // namespace net
