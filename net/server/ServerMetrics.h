#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace net {

// Counters of the service, read by the metrics page and the health check.
// Every counter is atomic and the two tables have a lock of their own, so
// the HTTP side reads them from any thread without the room server's lock;
// the room server writes them under its own lock, and the relay's shared
// path and the socket threads add to them as well.
struct ServerMetrics {
    using Counter = std::atomic<std::uint64_t>;
    Counter connectionsOpened{0};
    Counter connectionsClosed{0};
    Counter connectionsRefused{0};
    Counter connectionsCurrent{0};
    Counter roomsCreated{0};
    Counter roomsClosed{0};
    Counter roomsCurrent{0};
    Counter membersCurrent{0};
    Counter framesIn{0};
    Counter bytesIn{0};
    Counter messagesIn{0};
    Counter messagesOut{0};  // one per receiver
    Counter writesOut{0};  // socket writes (several messages may share one)
    Counter bytesOut{0};
    Counter writeCalls{0};  // system calls that wrote them (one io_uring submission may carry many links' writes)
    Counter httpRequests{0};
    Counter analyticsEventsStored{0};

    void CountError(std::string_view code);
    void CountDisconnect(std::string_view cause);
    std::uint64_t Errors(std::string_view code) const;
    std::uint64_t Disconnects(std::string_view cause) const;
    // The metrics page: one "name value" line per counter.
    std::string ToText() const;

private:
    mutable std::mutex tablesMutex;
    std::map<std::string, std::uint64_t, std::less<>> errors;  // by code
    std::map<std::string, std::uint64_t, std::less<>> disconnects;  // by cause
};

}  // namespace net
