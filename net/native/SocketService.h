#pragma once
#include <utility>

#include <pthread.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "net/server/HttpRouter.h"
#include "net/server/RoomServer.h"
#include "net/server/ServerSettings.h"

// What the pieces of the socket layer share: the room server and its lock,
// the socket threads, the settings and the counters of what is open.
//
// Threads. Each socket thread (a SocketWorker) runs its own io_context, and
// a link lives on one of them for its whole life: its reads, timers and
// closing run there. The room server is shared: every call into it is made
// under `core` (the relay's hot path under a shared hold, everything else
// under the whole lock, see RoomServerLock). Writing is not tied to a
// thread: the thread that produced frames for a link writes them itself,
// straight to the socket, once it is done with what it had to read (see
// SocketRound), so a delivery to a link of another thread costs no wake-up.
//
// Lock order: `core`, then a link's own `outMutex`; `httpMutex` is taken
// with neither held.
namespace net::native {

// The room server's lock. The relay's hot path holds it shared, so the
// socket threads relay side by side; everything else holds it alone, and a
// thread waiting to do so goes ahead of new shared holders (joins, closes and
// the timers are rare next to the relay and must not wait behind it).
class RoomServerLock {
public:
    RoomServerLock() {
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &attributes);
        pthread_rwlockattr_destroy(&attributes);
    }
    ~RoomServerLock() { pthread_rwlock_destroy(&lock_); }
    RoomServerLock(const RoomServerLock&) = delete;
    RoomServerLock& operator=(const RoomServerLock&) = delete;
    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

class WsLink;
class HttpSession;
struct SocketService;

// Links of one remote address still in the HTTP or hello stage, where a
// client has not yet said who it is. Thread-safe.
class PendingLinks {
public:
    // False when the address already has `cap` links there.
    bool TryAdd(const std::string& address, int cap);
    void Remove(const std::string& address);
    int Count(const std::string& address) const;

private:
    mutable std::mutex mutex;
    std::unordered_map<std::string, int> counts;
};

// One link's place among its address's pending links, given back when the
// link says hello (or ends). Moved from the listener to the HTTP session
// to the WebSocket link; used on one thread at a time.
class PendingSlot {
public:
    PendingSlot() = default;
    PendingSlot(PendingLinks& links, std::string address) : links(&links), address(std::move(address)) {}
    PendingSlot(PendingSlot&& other) noexcept : links(std::exchange(other.links, nullptr)), address(std::move(other.address)) {}
    PendingSlot& operator=(PendingSlot&& other) noexcept {
        if (this != &other) {
            Release();
            links = std::exchange(other.links, nullptr);
            address = std::move(other.address);
        }
        return *this;
    }
    ~PendingSlot() { Release(); }
    void Release() {
        if (links) links->Remove(address);
        links = nullptr;
    }
    bool Held() const { return links != nullptr; }
    const std::string& Address() const { return address; }

private:
    PendingLinks* links = nullptr;
    std::string address;
};

// One socket thread. `sessions` is used on the thread itself only; `links`
// is read by the listener on another thread to choose where a new link goes.
// The counters come before `ioc`: the links still queued in its handlers
// when it is destroyed count themselves out as they go.
struct SocketWorker {
    // Each thread sweeps its links this often, also when it has nothing
    // else to do: a sweep that is late says the thread was held up.
    static constexpr std::int64_t SweepPeriodMs = 250;
    std::atomic<int> links{0};  // accepted and not yet closed, HTTP or WebSocket
    std::unordered_set<WsLink*> sessions;  // open links of this thread
    std::int64_t lastSweepAt = 0;  // the room server's clock; on the thread itself only
    boost::asio::io_context ioc{1};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
    std::thread thread;
    boost::asio::steady_timer sweep{ioc};
};

// Shared by the listener, the links and the HTTP sessions. Settings and
// logger never change after construction and are read from any thread;
// `rooms` and `router` only under `core`; the rest is atomic or under
// `httpMutex`.
//
// Member order is lifetime order: links still alive when the io_contexts
// go touch only what is declared before `workers`.
struct SocketService {
    using Logger = std::function<void(std::string_view)>;

    SocketService(ServerSettings s, RoomServer::Clock clock, Logger logger);

    void Log(std::string_view line) {
        if (logger) logger(line);
    }

    ServerSettings settings;
    Logger logger;
    std::mutex httpMutex;
    std::unordered_set<HttpSession*> httpSessions;  // under httpMutex
    std::atomic<int> liveWsSessions{0};
    std::atomic<bool> stopping{false};
    PendingLinks pending;
    // Sockets accepted and not yet closed (HTTP and WebSocket alike) are at
    // most this many: max-connections, or fewer when the open-files limit
    // would not hold them (see Listener).
    std::atomic<int> linkCap{0};
    // Whether the socket threads write through io_uring (the io-uring
    // setting and what the kernel allows, tried once at start); when not,
    // `writePathWhy` says why.
    bool uringWrites = false;
    std::string writePathWhy;
    std::deque<SocketWorker> workers;
    RoomServerLock core;
    RoomServer rooms;
    HttpRouter router;

private:
    RoomServer::Logger MakeRoomLogger();
};

// Holds the room server's whole lock. The frames queued meanwhile are
// written by this thread once it has handled everything that was ready to
// read (SocketRound::FlushLater, when the lock is let go); a link they took
// past the outbound bound is looked at again after those writes.
class CoreLock {
public:
    explicit CoreLock(SocketService& service) : service(service), lock(service.core) {}
    ~CoreLock();
    CoreLock(const CoreLock&) = delete;
    CoreLock& operator=(const CoreLock&) = delete;

private:
    SocketService& service;
    std::unique_lock<RoomServerLock> lock;
};

// Cores this process may run on (its CPU affinity), at least 1.
int UsableCores();
// Socket threads for the `threads` setting: the setting when above 0, else
// one per usable core, at most 8.
int SocketThreadCount(int setting, int usableCores);

// Socket errors that are an ordinary end of a link, not worth counting.
bool IsQuietError(const boost::system::error_code& ec);
// The peer's address as text, "unknown" when the socket has none.
std::string AddressOf(const boost::asio::ip::tcp::socket& socket);

}  // namespace net::native
