#include "online/RoomConnection.h"

#include <cstdint>
#include <map>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace online {
namespace {

// One connection per engine: tests run several devices, each an engine, in one process.
std::map<const engine::Engine*, RoomConnection*>& Registry() {
    static std::map<const engine::Engine*, RoomConnection*> connections;
    return connections;
}

constexpr std::int64_t LeaveWaitMs = 2000;

}  // namespace

RoomConnection::RoomConnection(engine::Engine& e, TransportFactory factory, net::RoomClient::Clock clock)
    : engine(e), client(std::move(factory), std::move(clock)) {
    client.SetDiagnostics([](std::string_view line) { engine::Log::Print("Room client: ", line); });
    Registry()[&engine] = this;
    pumpId = engine.AddFramePump([this] { Pump(); });
}

void RoomConnection::Pump() {
    client.Service();
    if (disconnectAt < 0) return;
    if (client.GetState() != net::RoomClient::State::Leaving || engine.GetTime().unscaledTime * 1000 >= disconnectAt) {
        disconnectAt = -1;
        client.Disconnect();
    }
}

void RoomConnection::LeaveThenDisconnect() {
    if (!client.InRoom()) {
        client.Disconnect();
        return;
    }
    client.LeaveRoom(false);
    disconnectAt = static_cast<std::int64_t>(engine.GetTime().unscaledTime * 1000) + LeaveWaitMs;
}

RoomConnection::~RoomConnection() {
    engine.RemoveFramePump(pumpId);
    auto it = Registry().find(&engine);
    if (it != Registry().end() && it->second == this) Registry().erase(it);
}

RoomConnection* RoomConnection::Of(const engine::Engine& e) {
    auto it = Registry().find(&e);
    return it == Registry().end() ? nullptr : it->second;
}

std::string ShortHash(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    static const char digits[] = "0123456789abcdef";
    std::string out(8, '0');
    std::uint32_t folded = static_cast<std::uint32_t>(h ^ (h >> 32));
    for (int i = 7; i >= 0; --i, folded >>= 4) out[static_cast<size_t>(i)] = digits[folded & 0xf];
    return out;
}

}  // namespace online
