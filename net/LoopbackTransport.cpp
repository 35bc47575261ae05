/*
 * Links a client and an IFrameServer in one process without a socket. Connect only prepares a
 * Peer; the next Service call opens it with the server, and from then on Send calls straight into
 * the server while the server's frames wait in the peer's inbox for Receive. The peer's closed
 * flag is shared by both directions, so an end made by one side stops the traffic of the other.
 * Service has to be called repeatedly, since a refusal or a close by the server reaches the state
 * only there.
 */
#include "net/LoopbackTransport.h"

#include <utility>

namespace net {

class LoopbackTransport::Peer : public IFramePeer {
public:
    void SendFrame(Frame frame) override {
        if (closed) return;
        // The size is read before the move below empties the pointer; Receive subtracts the same
        // amount.
        queuedBytes += frame->size();
        inbox.push_back(std::move(frame));
    }
    void CloseConnection(std::string_view cause) override {
        closed = true;
        closedByServer = true;
        this->cause = std::string(cause);
    }
    std::size_t PendingBytes() const override { return queuedBytes; }

    std::deque<Frame> inbox;
    std::size_t queuedBytes = 0;
    bool closed = false;
    bool closedByServer = false;
    std::string cause;
};

LoopbackTransport::LoopbackTransport(IFrameServer& server) : server(server) {}

LoopbackTransport::~LoopbackTransport() { Close(); }

void LoopbackTransport::Connect() {
    if (state == State::Connecting || state == State::Open) return;
    peer = std::make_unique<Peer>();
    state = State::Connecting;
    closeKind = CloseKind::None;
    closeDetail.clear();
}

bool LoopbackTransport::Send(std::string frame) {
    if (state != State::Open || peer->closed) return false;
    server.ReceiveFrame(connectionId, frame);
    return true;
}

void LoopbackTransport::Service() {
    if (state == State::Connecting) {
        ConnectionInfo info{"loopback", "loopback"};
        // The peer must exist before this call, because the server may already use it inside; a
        // refusal's cause is read from it afterwards.
        connectionId = server.OpenConnection(*peer, info);
        if (connectionId == 0) {
            state = State::Closed;
            closeKind = CloseKind::ConnectFailed;
            closeDetail = peer->cause.empty() ? "refused" : peer->cause;
            return;
        }
        state = State::Open;
    }
    // The service closed after its last frames: they are still read, then the
    // state changes, as a socket would behave.
    if (state == State::Open && peer->closedByServer && peer->inbox.empty()) {
        state = State::Closed;
        closeKind = CloseKind::ByPeer;
        closeDetail = peer->cause;
    }
}

bool LoopbackTransport::Receive(std::string& frame) {
    if (!peer || paused || peer->inbox.empty()) return false;
    frame = *peer->inbox.front();
    peer->queuedBytes -= frame.size();
    peer->inbox.pop_front();
    return true;
}

void LoopbackTransport::Close() {
    // A server that closed the connection itself is not told of the close again.
    if (state == State::Open && !peer->closed) {
        peer->closed = true;
        server.ConnectionClosed(connectionId);
    }
    if (state == State::Open || state == State::Connecting) {
        state = State::Closed;
        closeKind = CloseKind::ByClient;
    }
}

void LoopbackTransport::Drop() {
    if (state != State::Open) return;
    if (!peer->closed) {
        peer->closed = true;
        server.ConnectionClosed(connectionId);
    }
    // Unread frames are lost with the link, whereas after a close by the server they can still be
    // received.
    peer->inbox.clear();
    peer->queuedBytes = 0;
    state = State::Closed;
    closeKind = CloseKind::Lost;
    closeDetail = "dropped";
}

std::size_t LoopbackTransport::QueuedBytes() const { return peer ? peer->queuedBytes : 0; }

}  // namespace net
