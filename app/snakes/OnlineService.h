#pragma once
#include <memory>
#include <string>

namespace engine {
class Engine;
}
namespace net {
class EmbeddedServer;
}
namespace online {
class RoomConnection;
}

namespace app {

// Where the game meets other devices: a remote `snakes-server` named by its
// URL (--server, or the stored setting "OnlineServer"), or, with none, the
// room service started inside this process on loopback the first time the
// player goes online. A second window on the same machine finds the port
// taken and simply joins the service of the first.
class OnlineService {
public:
    static constexpr const char* ServerSettingKey = "OnlineServer";

    // serverUrl: "ws://HOST:PORT", "HOST:PORT" or empty for the embedded service.
    OnlineService(engine::Engine& e, std::string serverUrl);
    ~OnlineService();
    OnlineService(const OnlineService&) = delete;
    OnlineService& operator=(const OnlineService&) = delete;

    // The URL the links go to (after the embedded service started).
    const std::string& Url() const { return url; }
    online::RoomConnection& Connection() { return *connection; }

    // The server the player asked for: the command line's, else the stored setting's.
    static std::string ChosenServer(const std::string& fromCommandLine, engine::Engine& e);

private:
    void StartEmbedded();
    std::string url;
    bool embedded = false;
    std::unique_ptr<net::EmbeddedServer> service;
    std::unique_ptr<online::RoomConnection> connection;
};

}  // namespace app
