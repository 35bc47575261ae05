#pragma once
#include <memory>
#include <string>

#include "net/ITransport.h"

namespace net {

// The native client's link to the room service over a WebSocket. It has no
// thread: Service() runs whatever socket work is ready (poll, never wait),
// and the socket layer answers the service's pings while doing so. A host
// name other than an address literal is resolved inside Connect(), which
// may then wait for the name lookup.
class WebSocketTransport : public ITransport {
public:
    // url: "ws://host:port/path", "host:port" or "host" (port 7350). With
    // `batch`, frames that queue up behind a write leave as one JSON array.
    explicit WebSocketTransport(std::string url, std::size_t maxFrameBytes = 4096, bool batch = true);
    ~WebSocketTransport() override;
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    void Connect() override;
    bool Send(std::string frame) override;
    void Service() override;
    bool Receive(std::string& frame) override;
    void Close() override;
    State GetState() const override;
    CloseKind GetCloseKind() const override;
    std::string CloseDetail() const override;

    // Failure injection for tests: the socket is cut without a close handshake.
    void Drop();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace net
