#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/RoomClient.h"

namespace engine {
class Engine;
}  // namespace engine

namespace online {

class RoomConnection;

// A scene part that listens to the connection or has a view on it. The
// connection may end before the scene does (the application closes it
// first): it then lets each user go, while both still exist.
class ConnectionUser {
public:
    virtual ~ConnectionUser();

protected:
    ConnectionUser() = default;
    ConnectionUser(const ConnectionUser&) = delete;
    ConnectionUser& operator=(const ConnectionUser&) = delete;
    // Takes the connection and registers for its end; null stays null.
    void Use(RoomConnection* c);
    // Takes the listeners and views off the connection; safe more than once.
    // A derived class calls it from its own destructor (and scene end).
    void LetGo();
    // What to take off; the connection is still whole.
    virtual void Unhook(RoomConnection& c) = 0;
    RoomConnection* connection = nullptr;

private:
    friend class RoomConnection;
};

// The device's link to the room service. It outlives the scenes (a room is
// kept from the connect screen through the match and its restart) and is
// serviced once per frame from the engine's frame loop: no thread of its
// own, so every notice reaches the game between frames. Which transport it
// speaks over (a socket on the desktop, the in-process loopback in tests, a
// browser WebSocket) is the factory's business.
class RoomConnection {
public:
    using TransportFactory = net::RoomClient::TransportFactory;

    // Registers itself as the connection of this engine until destroyed.
    RoomConnection(engine::Engine& e, TransportFactory factory, net::RoomClient::Clock clock = {});
    ~RoomConnection();
    RoomConnection(const RoomConnection&) = delete;
    RoomConnection& operator=(const RoomConnection&) = delete;

    // The connection of the engine, or null when online play is not set up.
    static RoomConnection* Of(const engine::Engine& e);

    net::RoomClient& Client() { return client; }
    const net::RoomClient& Client() const { return client; }

    // The device's identifier (the per-installation random id), from which
    // the user id, the member's rejoin credential, is made.
    void SetDeviceId(std::string id) { deviceId = std::move(id); }
    const std::string& DeviceId() const { return deviceId; }
    // Where the service is, in words for the connect screen ("this computer", a host).
    void SetServerLabel(std::string label) { serverLabel = std::move(label); }
    const std::string& ServerLabel() const { return serverLabel; }
    // Whether the device knows it has no network at all (a phone's browser
    // does), so the connect screen can say that rather than blame the server.
    void SetOfflineCheck(std::function<bool()> check) { offlineCheck = std::move(check); }
    bool DeviceOffline() const { return offlineCheck && offlineCheck(); }

    // Leaves the room for good, then closes the link once the service has
    // said so (or after a short wait), so the leave is not lost with the link.
    void LeaveThenDisconnect();

private:
    engine::Engine& engine;
    net::RoomClient client;
    void Pump();
    friend class ConnectionUser;
    std::vector<ConnectionUser*> users;
    int pumpId = 0;
    std::int64_t disconnectAt = -1;
    std::string deviceId;
    std::string serverLabel;
    std::function<bool()> offlineCheck;
};

// A short, stable hash of a text for diagnostic lines that must not show
// the text itself (the user id is the rejoin credential): 8 hex digits.
std::string ShortHash(std::string_view text);

}  // namespace online
