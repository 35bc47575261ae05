/*
 * Ties a room client to its engine: a frame pump services the client, a registry behind one lock
 * finds the connection by engine, and users attached through Use are detached by their own LetGo
 * or by the connection's destructor. The pump also carries out a delayed disconnect after a leave.
 */
#include "online/RoomConnection.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace online {
namespace {

// One connection per engine: tests run several devices, each an engine, in
// one process, and bots each on a thread of their own: every use holds the lock.
std::map<const engine::Engine*, RoomConnection*>& Registry() {
    static std::map<const engine::Engine*, RoomConnection*> connections;
    return connections;
}
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

constexpr std::int64_t LeaveWaitMs = 2000;

}  // namespace

RoomConnection::RoomConnection(engine::Engine& e, TransportFactory factory, net::RoomClient::Clock clock)
    : engine(e), client(std::move(factory), std::move(clock)) {
    client.SetDiagnostics([](std::string_view line) { engine::Log::Print("Room client: ", line); });
    {
        std::lock_guard<std::mutex> hold(RegistryLock());
        Registry()[&engine] = this;
    }
    pumpId = engine.AddFramePump([this] { Pump(); });
}

void RoomConnection::Pump() {
    client.Service();
    if (disconnectAt < 0) return;
    // The link closes when the client is no longer Leaving or the deadline has come: a leave at 10
    // s sets it to 12000 ms.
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

ConnectionUser::~ConnectionUser() {
    // A derived class has let go already; this only forgets the registration.
    if (connection) {
        // The derived part is already destroyed here, so its Unhook can no longer be called and
        // LetGo is not an option.
        auto& list = connection->users;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        connection = nullptr;
    }
}

void ConnectionUser::Use(RoomConnection* c) {
    if (connection == c) return;
    LetGo();
    connection = c;
    if (connection) connection->users.push_back(this);
}

void ConnectionUser::LetGo() {
    RoomConnection* c = connection;
    if (!c) return;
    // Cleared before Unhook runs, so a nested LetGo returns at once; Unhook therefore gets the
    // connection as an argument.
    connection = nullptr;
    c->users.erase(std::remove(c->users.begin(), c->users.end(), this), c->users.end());
    Unhook(*c);
}

RoomConnection::~RoomConnection() {
    // Users still in a scene let go now, while the client exists.
    while (!users.empty()) {
        ConnectionUser* u = users.back();
        u->LetGo();
        // Makes the list shrink on each pass, so the loop ends even if LetGo left the entry in
        // place.
        if (!users.empty() && users.back() == u) users.pop_back();
    }
    engine.RemoveFramePump(pumpId);
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto it = Registry().find(&engine);
    // A later connection for the same engine overwrites the entry, and that one must survive the
    // end of this one.
    if (it != Registry().end() && it->second == this) Registry().erase(it);
}

RoomConnection* RoomConnection::Of(const engine::Engine& e) {
    std::lock_guard<std::mutex> hold(RegistryLock());
    auto it = Registry().find(&e);
    return it == Registry().end() ? nullptr : it->second;
}

std::string ShortHash(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    static const char digits[] = "0123456789abcdef";
    std::string out(8, '0');
    // Folds both halves into 32 bits; the digits are then filled in from the right, so 0x1a
    // becomes 0000001a.
    std::uint32_t folded = static_cast<std::uint32_t>(h ^ (h >> 32));
    for (int i = 7; i >= 0; --i, folded >>= 4) out[static_cast<size_t>(i)] = digits[folded & 0xf];
    return out;
}

}  // namespace online
