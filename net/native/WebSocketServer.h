#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "net/server/RoomServer.h"
#include "net/server/ServerSettings.h"

namespace net {

// The room service on a TCP port: WebSocket for the room protocol and plain
// HTTP (health, metrics, analytics, static files) on the same port.
//
// Threading: Run() serves on the calling thread and on `threads` - 1 more
// socket threads it starts and joins (net/native/SocketService.h tells how
// they share the rooms). Listen() and Port() before Run(); Stop() and
// Post() from any thread, at any time while the object lives. The object
// may be destroyed once Run() has returned, or if it was never called.
class WebSocketServer {
public:
    using Logger = std::function<void(std::string_view)>;

    explicit WebSocketServer(ServerSettings settings, RoomServer::Clock clock = {}, Logger logger = {});
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Opens the analytics store and binds the address and port (port 0
    // picks a free one). False with `error` set; `addressInUse` tells that
    // another process holds the port.
    bool Listen(std::string& error, bool* addressInUse = nullptr);
    int Port() const;
    // Sockets the service keeps open at most (HTTP and WebSocket alike):
    // max-connections, or fewer when the open-files limit is lower. Known
    // once Listen() succeeded.
    int LinkCap() const;
    // Socket threads Run() serves on: the `threads` setting, or by default
    // one per core the process may run on (its CPU affinity), at most 8.
    int SocketThreads() const;
    // How the socket threads write to the links: "io_uring" (every link's
    // frames of a round in one submission), or "sendmsg (REASON)" when the
    // io-uring setting or the kernel rules it out. A thread whose own ring
    // cannot be set up writes with sendmsg and says so in the log.
    std::string WritePath() const;
    // Before Run(): a stop with the cause "serverShutdown" when one of these
    // signals arrives, watched by the service's own loop.
    void StopOnSignals(std::initializer_list<int> signals);
    // Serves until Stop(); returns once every connection is closed.
    void Run();
    // Tells every client the cause, closes the connections and ends Run().
    void Stop(std::string_view cause = "serverShutdown");
    // Runs work on the first socket thread under the room server's whole
    // lock, where the room server may be used.
    void Post(std::function<void(RoomServer&)> work);

private:
    class Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace net
