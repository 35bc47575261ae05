#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "net/IFrameServer.h"
#include "net/ITransport.h"

namespace net {

// A transport to a room service object in the same process and on the same
// thread: frames to the service are handed over inside Send(), frames from
// it wait in an inbox until Receive(). Tests use its failure switches to
// drop the link or to stop reading.
class LoopbackTransport : public ITransport {
public:
    explicit LoopbackTransport(IFrameServer& server);
    ~LoopbackTransport() override;
    LoopbackTransport(const LoopbackTransport&) = delete;
    LoopbackTransport& operator=(const LoopbackTransport&) = delete;

    void Connect() override;
    bool Send(std::string frame) override;
    void Service() override;
    bool Receive(std::string& frame) override;
    void Close() override;
    State GetState() const override { return state; }
    CloseKind GetCloseKind() const override { return closeKind; }
    std::string CloseDetail() const override { return closeDetail; }

    // Failure injection: the link breaks as a cable would (both ends see a loss).
    void Drop();
    // While paused, arrived frames stay queued: a client too slow to read.
    void SetPaused(bool paused) { this->paused = paused; }
    std::size_t QueuedBytes() const;

private:
    class Peer;
    IFrameServer& server;
    std::unique_ptr<Peer> peer;
    std::uint64_t connectionId = 0;
    State state = State::Idle;
    CloseKind closeKind = CloseKind::None;
    std::string closeDetail;
    bool paused = false;
};

}  // namespace net
