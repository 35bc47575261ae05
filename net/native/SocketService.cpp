#include <utility>

#include "net/native/SocketService.h"

#include <sched.h>

#include "net/native/UringWriter.h"

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

namespace net::native {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

}  // namespace

int UsableCores() {
    // hardware_concurrency() counts the machine's cores, not the ones this
    // process was allowed (taskset, cgroup cpusets): threads beyond those
    // only take turns on them.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int n = CPU_COUNT(&allowed);
        if (n > 0) return n;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int SocketThreadCount(int setting, int usableCores) {
    if (setting > 0) return setting;
    // Eight keep 1000 busy rooms under a millisecond or two; more have not
    // been seen to help.
    return std::clamp(usableCores, 1, 8);
}

SocketService::SocketService(ServerSettings s, RoomServer::Clock clock, Logger logger)
    : settings(std::move(s)),
      logger(std::move(logger)),
      workers(static_cast<std::size_t>(SocketThreadCount(settings.threads, UsableCores()))),
      rooms(settings.limits, std::move(clock), MakeRoomLogger()),
      router(settings, rooms.Metrics()) {
    // A link's queue is written at the end of the round that filled it
    // (SocketRound): only what the socket did not take then counts.
    rooms.CheckBoundAfterWrites(true);
    linkCap = static_cast<int>(std::min<std::size_t>(settings.limits.maxConnections, 1 << 30));
    if (settings.ioUring == ServerSettings::IoUring::Off) writePathWhy = "io-uring off";
    else uringWrites = UringWriter::Probe(writePathWhy);
}

RoomServer::Logger SocketService::MakeRoomLogger() {
    if (settings.quiet || !logger) return {};
    return [this](std::string_view line) { logger(line); };
}

bool PendingLinks::TryAdd(const std::string& address, int cap) {
    std::lock_guard<std::mutex> lock(mutex);
    int& n = counts[address];
    if (n >= cap) {
        if (n == 0) counts.erase(address);
        return false;
    }
    ++n;
    return true;
}

void PendingLinks::Remove(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = counts.find(address);
    if (it == counts.end()) return;
    if (--it->second <= 0) counts.erase(it);
}

int PendingLinks::Count(const std::string& address) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = counts.find(address);
    return it == counts.end() ? 0 : it->second;
}

bool IsQuietError(const boost::system::error_code& ec) {
    return ec == asio::error::operation_aborted || ec == beast::websocket::error::closed || ec == asio::error::eof ||
           ec == beast::error::timeout || ec == asio::error::connection_reset ||
           ec == beast::http::error::end_of_stream || ec == asio::error::broken_pipe ||
           ec == asio::error::not_connected;
}

std::string AddressOf(const boost::asio::ip::tcp::socket& socket) {
    boost::system::error_code ec;
    auto ep = socket.remote_endpoint(ec);
    return ec ? "unknown" : ep.address().to_string();
}

}  // namespace net::native
