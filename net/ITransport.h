#pragma once
#include <string>

namespace net {

// A message link to the room service: text frames in and out. It never
// blocks and has no thread of its own; the client calls Service() once per
// frame to move bytes, then takes what arrived with Receive(). A transport
// over the browser's WebSocket fits the same shape.
class ITransport {
public:
    enum class State { Idle, Connecting, Open, Closed };
    // Why a transport closed, as far as the link itself can tell.
    enum class CloseKind { None, ByClient, ConnectFailed, Lost, ByPeer };

    virtual ~ITransport() = default;

    // Begins connecting; the state moves to Open or Closed during Service().
    virtual void Connect() = 0;
    // Queues one text frame; false (and nothing queued) unless Open.
    virtual bool Send(std::string frame) = 0;
    // Moves bytes both ways without waiting.
    virtual void Service() = 0;
    // Takes the next received frame; false when none is waiting.
    virtual bool Receive(std::string& frame) = 0;
    // Closes; frames already received can still be taken.
    virtual void Close() = 0;

    virtual State GetState() const = 0;
    virtual CloseKind GetCloseKind() const = 0;
    // Free text for diagnostics (a socket error, the peer's close reason).
    virtual std::string CloseDetail() const = 0;
};

}  // namespace net
