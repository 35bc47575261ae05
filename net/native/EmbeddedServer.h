#pragma once
#include <memory>
#include <string>
#include <thread>

#include "net/native/WebSocketServer.h"
#include "net/server/ServerSettings.h"

namespace net {

// The room service started inside the game's own process, on loopback and
// its own thread, when no server is configured. When the port is already
// taken (another game window started it first) Start() says so and the game
// simply connects to that one.
class EmbeddedServer {
public:
    enum class StartResult { Started, PortInUse, Failed };

    EmbeddedServer() = default;
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Settings default to loopback on the usual port, with analytics off.
    static ServerSettings DefaultSettings();
    StartResult Start(const ServerSettings& settings, std::string* error = nullptr,
                      WebSocketServer::Logger logger = {});
    void Stop();
    bool IsRunning() const { return server != nullptr; }
    int Port() const { return server ? server->Port() : 0; }
    // Runs work on a socket thread of the service, under the room server's
    // lock (tests and metrics).
    void Post(std::function<void(RoomServer&)> work);

private:
    std::unique_ptr<WebSocketServer> server;
    std::thread thread;
};

}  // namespace net
