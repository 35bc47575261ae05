#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace net {

// Counters of the service, read by the metrics page. Written and read
// under the service's lock, except the atomic ones, which the relay's
// shared path and the socket threads add to as well.
struct ServerMetrics {
    std::uint64_t connectionsOpened = 0;
    std::uint64_t connectionsClosed = 0;
    std::uint64_t connectionsRefused = 0;
    std::uint64_t connectionsCurrent = 0;
    std::uint64_t roomsCreated = 0;
    std::uint64_t roomsClosed = 0;
    std::uint64_t roomsCurrent = 0;
    std::uint64_t membersCurrent = 0;
    std::atomic<std::uint64_t> framesIn{0};
    std::atomic<std::uint64_t> bytesIn{0};
    std::atomic<std::uint64_t> messagesIn{0};
    std::atomic<std::uint64_t> messagesOut{0};  // one per receiver
    std::atomic<std::uint64_t> writesOut{0};  // socket writes (several messages may share one)
    std::atomic<std::uint64_t> bytesOut{0};
    std::uint64_t httpRequests = 0;
    std::uint64_t analyticsEventsStored = 0;
    std::map<std::string, std::uint64_t, std::less<>> errors;  // by code
    std::map<std::string, std::uint64_t, std::less<>> disconnects;  // by cause

    void CountError(std::string_view code);
    void CountDisconnect(std::string_view cause);
    // The metrics page: one "name value" line per counter.
    std::string ToText() const;
};

}  // namespace net
