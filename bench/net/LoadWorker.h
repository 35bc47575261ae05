#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Histogram.h"

namespace bench {

// One process's share of the load: rooms of clients over real WebSockets,
// all on one thread. It speaks either the room service's protocol or the
// Colyseus peer's, with the same payloads.
class LoadWorker {
public:
    enum class Peer { Snakes, Colyseus };
    struct Config {
        Peer peer = Peer::Snakes;
        int port = 0;
        int firstRoom = 0;
        int rooms = 1;
        int clientsPerRoom = 4;
        bool idle = false;  // members that only keep their link alive
        // Each token's state exchange: 10 a second in the game; fewer lower
        // the offered load without changing the turn pattern.
        double stateHz = 10;
        std::string tag = "w";  // keeps user ids of several workers apart
    };
    struct Result {
        std::uint64_t sent = 0;
        std::uint64_t delivered = 0;
        std::uint64_t errors = 0;
        int clients = 0;
        int ready = 0;
        Histogram latency;
    };

    explicit LoadWorker(Config config);
    ~LoadWorker();

    // Connects every client and brings it into its room; false on timeout.
    bool Setup(double timeoutSeconds);
    // Plays the turn pattern from startMicros (monotonic clock) and counts
    // what is sent and delivered within [measureFrom, measureTo).
    void Run(std::int64_t startMicros, std::int64_t measureFrom, std::int64_t measureTo);
    const Result& Progress() const;
    Result TakeResult();

    static std::int64_t NowMicros();

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace bench
