#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace net {

// One connection as the room service sees it: where the service writes.
// Outbound frames are shared, immutable buffers, so a message relayed to many
// members is built once.
//
// Threading: the service may call a peer from any of the transport's
// threads. A transport with several socket threads relays a message on the
// thread that read it, to members whose links live on other threads, and
// the relay runs on several threads side by side: SendFrame and
// PendingBytes may then be called for one peer by two threads at once.
// CloseConnection is called under the transport's whole lock. A peer keeps
// its outbound queue safe on its own (a lock of its own around it).
class IFramePeer {
public:
    using Frame = std::shared_ptr<const std::string>;
    virtual ~IFramePeer() = default;
    virtual void SendFrame(Frame frame) = 0;
    // The service ends the connection (after its last frame, a "bye"). It
    // forgets the connection at once and never calls this peer again.
    virtual void CloseConnection(std::string_view cause) = 0;
    // Bytes queued but not yet taken by the other end: the service drops a
    // connection that lets this grow past its bound.
    virtual std::size_t PendingBytes() const = 0;
};

struct ConnectionInfo {
    std::string remoteAddress;  // for logs and per-address limits
    std::string transportName;  // "ws", "loopback"
};

// The room service's side of a frame link. The transport serialises its
// calls: one at a time (a transport with several threads holds a lock
// around each call; RoomServer adds a shared path for the relay beside it).
class IFrameServer {
public:
    virtual ~IFrameServer() = default;
    // Registers a connection; 0 means refused (the peer has been closed).
    virtual std::uint64_t OpenConnection(IFramePeer& peer, const ConnectionInfo& info) = 0;
    // A complete text frame from the connection.
    virtual void ReceiveFrame(std::uint64_t connectionId, std::string_view frame) = 0;
    // A frame that the transport refused before reading it whole.
    virtual void ReceiveOversizedFrame(std::uint64_t connectionId, std::size_t size) = 0;
    // The link went away from the other side; the peer is not used again.
    virtual void ConnectionClosed(std::uint64_t connectionId) = 0;
    // The transport ended the link because the client broke the link's own
    // protocol (a bad frame, a flood of control frames); `cause` names how,
    // and the service counts the close as that, not as the client's.
    virtual void ConnectionFailed(std::uint64_t connectionId, std::string_view cause) = 0;
};

}  // namespace net
