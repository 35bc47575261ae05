/*
 * Serves the rooms on a set of socket threads, one io_context each. The listener, the tick, the
 * grace timer and the signal wait are tied to worker 0, whose loop runs on the thread that calls
 * Run(). Stop() and Post() hand their work to that loop too, so the steps of a shutdown follow
 * each other on one thread. The shutdown closes the listener, tells the rooms, then polls until
 * the links are gone or the grace time is up, and stops the loops.
 */
#include <utility>

#include "net/native/WebSocketServer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "net/native/HttpSession.h"
#include "net/native/Listener.h"
#include "net/native/SocketRound.h"
#include "net/native/SocketService.h"
#include "net/native/WsLink.h"

namespace net {

namespace asio = boost::asio;
using native::CoreLock;
using native::SocketRound;
using native::SocketWorker;

namespace {

// A room timer that falls due just after a look waits for the next one, about 100 ms later.
constexpr auto TickPeriod = std::chrono::milliseconds(100);
// Keep-alive pings and the idle timeout are checked this often.
constexpr auto SweepPeriod = std::chrono::milliseconds(SocketWorker::SweepPeriodMs);
constexpr auto StopGrace = std::chrono::seconds(2);

}  // namespace

// The socket threads' lives, the room server's timers and the stop. The
// first socket thread is the one that calls Run(); it also runs the
// listener, the timers and the stop. Handlers capture `this`: the
// io_contexts live in `service`, so no handler outlives the Impl.
class WebSocketServer::Impl {
public:
    Impl(ServerSettings s, RoomServer::Clock clock, Logger logger)
        : service(std::move(s), std::move(clock), std::move(logger)),
          listener(service),
          tick(service.workers[0].ioc),
          graceTimer(service.workers[0].ioc) {}

    bool Listen(std::string& error, bool* addressInUse) {
        // Only the explicit On refuses to start without io_uring; with another setting the service
        // starts and WritePath() gives the reason.
        if (service.settings.ioUring == ServerSettings::IoUring::On && !service.uringWrites) {
            error = "io-uring on, but " + service.writePathWhy;
            return false;
        }
        // The store comes before the port, so a store that cannot be opened leaves no port bound.
        if (!service.router.OpenStore(error)) return false;
        if (!listener.Listen(error, addressInUse)) return false;
        port = listener.Port();
        return true;
    }

    void Run() {
        auto& workers = service.workers;
        // A guard keeps run() from returning on a loop that has nothing to do yet. All are in
        // place before the first thread starts.
        for (auto& w : workers) w.guard.emplace(w.ioc.get_executor());
        for (std::size_t i = 1; i < workers.size(); ++i)
            workers[i].thread = std::thread([this, i] { RunWorker(i); });
        listener.Start();
        ScheduleTick();
        RunWorker(0);
        // Worker 0 is back, so the stop is decided. Joining here means no socket thread still uses
        // the service once Run() returns.
        for (std::size_t i = 1; i < workers.size(); ++i) {
            workers[i].ioc.stop();
            if (workers[i].thread.joinable()) workers[i].thread.join();
        }
    }

    void StopOnSignals(std::initializer_list<int> list) {
        signals.emplace(service.workers[0].ioc);
        for (int s : list) signals->add(s);
        // The wait is made once, since the first signal already starts the stop. An error means
        // Shutdown() cancelled it.
        signals->async_wait([this](boost::system::error_code ec, int number) {
            if (ec) return;
            service.Log("signal " + std::to_string(number));
            Shutdown("serverShutdown");
        });
    }

    int LinkCap() const { return service.linkCap; }
    int SocketThreads() const { return static_cast<int>(service.workers.size()); }
    std::string WritePath() const {
        return service.uringWrites ? "io_uring" : "sendmsg (" + service.writePathWhy + ")";
    }

    // Returns before the shutdown has happened. The handler owns a copy of the cause, and a call
    // made before Run() stays queued until the loop runs.
    void Stop(std::string cause) {
        asio::post(service.workers[0].ioc, [this, cause] { Shutdown(cause); });
    }

    // Work runs later, on worker 0, with the lock held: slow work holds up that loop and whoever
    // waits for the lock.
    void Post(std::function<void(RoomServer&)> work) {
        asio::post(service.workers[0].ioc, [this, work = std::move(work)] {
            CoreLock lock(service);
            work(service.rooms);
        });
    }

    // Stays 0 until Listen() has succeeded; atomic, so another thread may read it.
    std::atomic<int> port{0};

private:
    // Begin and End run on the worker's own thread, around its whole loop, because what they set
    // up (such as the blocked SIGPIPE) belongs to a thread. Begin comes before the first Sweep(),
    // which already publishes.
    void RunWorker(std::size_t index) {
        SocketWorker& w = service.workers[index];
        SocketRound::Begin(service, w, index);
        Sweep(w);
        w.ioc.run();
        w.sweep.cancel();
        SocketRound::End(service);
    }

    void Sweep(SocketWorker& w) {
        std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        // The shared pointers are taken first: each link stays alive through its own Sweep(), and
        // the loop does not depend on w.sessions staying unchanged meanwhile.
        std::vector<std::shared_ptr<native::WsLink>> open;
        open.reserve(w.sessions.size());
        for (native::WsLink* s : w.sessions) open.push_back(s->shared_from_this());
        for (auto& s : open) s->Sweep(now);
        // This is the room server's clock, not the steady clock that the links were given above.
        w.lastSweepAt = service.rooms.Now();
        SocketRound::Publish(service);
        // Counted from the end of this sweep, so a slow sweep delays the next one instead of
        // overlapping it.
        w.sweep.expires_after(SweepPeriod);
        w.sweep.async_wait([this, &w](boost::system::error_code ec) {
            if (!ec) Sweep(w);
        });
    }

    void Shutdown(const std::string& cause) {
        // A signal and a Stop() may both come; the first one's cause counts. Both arrive on worker
        // 0, so the check and the set cannot interleave.
        if (service.stopping) return;
        service.stopping = true;
        service.Log("shutting down: " + cause);
        listener.Close();
        tick.cancel();
        if (signals) {
            boost::system::error_code ignored;
            signals->cancel(ignored);
        }
        {
            // The block frees the lock before the HTTP sessions are closed.
            CoreLock lock(service);
            service.rooms.Shutdown(cause);
        }
        native::CloseHttpSessions(service);
        // Releasing the guards does not end the loops by itself, as each sweep arms the next;
        // WaitForClosed() stops them.
        for (auto& w : service.workers) w.guard.reset();
        stopDeadline = std::chrono::steady_clock::now() + StopGrace;
        WaitForClosed();
    }

    // Run() ends when every link has closed, or when the grace time is up
    // (whatever has not closed by then is cut).
    void WaitForClosed() {
        bool httpIdle;
        {
            std::lock_guard<std::mutex> lock(service.httpMutex);
            httpIdle = service.httpSessions.empty();
        }
        // Looked at every 10 ms, so a link that never closes costs about 200 looks within the 2
        // seconds of grace.
        if ((service.liveWsSessions == 0 && httpIdle) || std::chrono::steady_clock::now() >= stopDeadline) {
            for (auto& w : service.workers) w.ioc.stop();
            return;
        }
        graceTimer.expires_after(std::chrono::milliseconds(10));
        graceTimer.async_wait([this](boost::system::error_code) { WaitForClosed(); });
    }

    void ScheduleTick() {
        tick.expires_after(TickPeriod);
        tick.async_wait([this](boost::system::error_code ec) {
            // The stopping flag is needed besides the error: cancel() cannot recall a handler
            // already queued with success. Returning here arms no further tick.
            if (ec || service.stopping) return;
            bool due;
            {
                // The look costs a few milliseconds with thousands of links:
                // under the shared lock it holds up nobody's relay.
                std::shared_lock<native::RoomServerLock> lock(service.core);
                // The shared lock is gone before the exclusive one is taken, so the rooms may
                // change in between.
                due = service.rooms.HasTimersDue();
            }
            if (due) {
                CoreLock lock(service);
                service.rooms.Tick();
            }
            ScheduleTick();
        });
    }

    // Must stay the first member: it owns the io_contexts that the listener, timers and signal set
    // use, so it is built before them and destroyed after them.
    native::SocketService service;
    native::Listener listener;
    asio::steady_timer tick;
    asio::steady_timer graceTimer;
    std::optional<asio::signal_set> signals;
    std::chrono::steady_clock::time_point stopDeadline;
};

WebSocketServer::WebSocketServer(ServerSettings settings, RoomServer::Clock clock, Logger logger)
    : impl(std::make_unique<Impl>(std::move(settings), std::move(clock), std::move(logger))) {}

WebSocketServer::~WebSocketServer() = default;

bool WebSocketServer::Listen(std::string& error, bool* addressInUse) { return impl->Listen(error, addressInUse); }

int WebSocketServer::Port() const { return impl->port; }

int WebSocketServer::LinkCap() const { return impl->LinkCap(); }
int WebSocketServer::SocketThreads() const { return impl->SocketThreads(); }
std::string WebSocketServer::WritePath() const { return impl->WritePath(); }

void WebSocketServer::StopOnSignals(std::initializer_list<int> signals) { impl->StopOnSignals(signals); }

void WebSocketServer::Run() { impl->Run(); }

// The view is copied into a string because the caller's text may be gone when the posted handler
// runs.
void WebSocketServer::Stop(std::string_view cause) { impl->Stop(std::string(cause)); }

void WebSocketServer::Post(std::function<void(RoomServer&)> work) { impl->Post(std::move(work)); }

}  // namespace net
