/*
 * Counts errors and disconnects by name and writes these tables, together with the plain counters,
 * as metrics text. The two Count methods add to a table, while Errors, Disconnects and ToText read
 * it, and all five hold tablesMutex while they touch one. The plain counters are changed by other
 * code directly and are only loaded here.
 */
#include "net/server/ServerMetrics.h"

#include <sstream>

namespace net {

void ServerMetrics::CountError(std::string_view code) {
    std::lock_guard<std::mutex> lock(tablesMutex);
    // The map's transparent comparator lets find take the string_view as it is; a std::string is
    // built just for the first use of a code. Lookup and insert share one lock, so two threads
    // cannot both see the code as new.
    auto it = errors.find(code);
    if (it == errors.end()) errors.emplace(std::string(code), 1);
    else ++it->second;
}

void ServerMetrics::CountDisconnect(std::string_view cause) {
    std::lock_guard<std::mutex> lock(tablesMutex);
    auto it = disconnects.find(cause);
    if (it == disconnects.end()) disconnects.emplace(std::string(cause), 1);
    else ++it->second;
}

std::uint64_t ServerMetrics::Errors(std::string_view code) const {
    std::lock_guard<std::mutex> lock(tablesMutex);
    auto it = errors.find(code);
    // A code that was never counted reads as 0, and asking for it adds no entry.
    return it == errors.end() ? 0 : it->second;
}

std::uint64_t ServerMetrics::Disconnects(std::string_view cause) const {
    std::lock_guard<std::mutex> lock(tablesMutex);
    auto it = disconnects.find(cause);
    return it == disconnects.end() ? 0 : it->second;
}

std::string ServerMetrics::ToText() const {
    std::ostringstream out;
    out << "snakes_connections_current " << connectionsCurrent.load() << "\n"
        << "snakes_connections_opened_total " << connectionsOpened.load() << "\n"
        << "snakes_connections_closed_total " << connectionsClosed.load() << "\n"
        << "snakes_connections_refused_total " << connectionsRefused.load() << "\n"
        << "snakes_rooms_current " << roomsCurrent.load() << "\n"
        << "snakes_rooms_created_total " << roomsCreated.load() << "\n"
        << "snakes_rooms_closed_total " << roomsClosed.load() << "\n"
        << "snakes_members_current " << membersCurrent.load() << "\n"
        << "snakes_frames_in_total " << framesIn.load() << "\n"
        << "snakes_bytes_in_total " << bytesIn.load() << "\n"
        << "snakes_messages_in_total " << messagesIn.load() << "\n"
        << "snakes_messages_out_total " << messagesOut.load() << "\n"
        << "snakes_writes_out_total " << writesOut.load() << "\n"
        << "snakes_bytes_out_total " << bytesOut.load() << "\n"
        << "snakes_write_calls_total " << writeCalls.load() << "\n"
        << "snakes_http_requests_total " << httpRequests.load() << "\n"
        << "snakes_analytics_events_stored_total " << analyticsEventsStored.load() << "\n";
    // The counters above are loaded one by one, so the page is no snapshot of a single moment. The
    // lock covers both loops, as an insert by another thread must not run during the iteration.
    std::lock_guard<std::mutex> lock(tablesMutex);
    for (const auto& [code, count] : errors) out << "snakes_errors_total{code=\"" << code << "\"} " << count << "\n";
    for (const auto& [cause, count] : disconnects)
        out << "snakes_disconnects_total{cause=\"" << cause << "\"} " << count << "\n";
    return out.str();
}

}  // namespace net
