// The room service's state under random sequences of what several clients
// do: hellos, creates, joins, rejoins with right and wrong secrets, leaves,
// drops, objects, states, calls, events, properties with and without
// expectations, room settings and time passing. After every step the rooms
// must still hold together:
// - no connection is a member of two rooms, and the connection's own record
//   names the room that lists it;
// - member numbers are unique in a room, below its next number, and a
//   place taken back with its secret has the number it had;
// - every object belongs to a member of its room and lies in its range;
// - no room has more members than its maximum;
// - nothing of a room reaches a link that is not an active member of it,
//   and nothing at all reaches a link the service closed.
// Built as a libFuzzer target with clang; the same entry point replays the
// committed corpus in the ordinary test run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "net/Protocol.h"
#include "net/server/RoomServer.h"

namespace {

using net::Protocol;

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "room invariant broken: %s\n", what);
    std::abort();
}

constexpr int Slots = 5;

// Bytes of the input, read as small choices; zero once it runs out.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool Done() const { return at >= size; }
    unsigned Next(unsigned below) { return at < size ? data[at++] % below : 0; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

struct World;

class Peer : public net::IFramePeer {
public:
    void SendFrame(Frame frame) override;
    void CloseConnection(std::string_view) override {
        if (closed) Broken("a link closed twice");
        closed = true;
    }
    std::size_t PendingBytes() const override { return 0; }

    World* world = nullptr;
    int slot = 0;
    std::uint64_t id = 0;
    bool closed = false;
    std::map<std::string, std::string> secrets;  // room -> the secret joined gave
};

struct World {
    std::int64_t now = 1000;
    net::RoomServer server;
    std::array<Peer, Slots> peers;
    // Every secret handed out, with the room and number of its place.
    std::map<std::string, std::pair<std::string, int>> places;
    // The room of the member acting in this step, when its messages are relayed.
    const net::ServerRoom* actingRoom = nullptr;
    // The secret the acting member's join or rejoin carried.
    std::string sentSecret;

    explicit World(net::RoomServer::Limits limits) : server(limits, [this] { return now; }) {
        for (int i = 0; i < Slots; ++i) {
            peers[i].world = this;
            peers[i].slot = i;
        }
    }
};

std::string_view OpOf(const std::string& frame) {
    constexpr std::string_view head = "{\"op\":\"";
    if (frame.compare(0, head.size(), head) != 0) Broken("a frame that does not start with its op");
    std::size_t end = frame.find('"', head.size());
    return std::string_view(frame).substr(head.size(), end - head.size());
}

void Peer::SendFrame(Frame frame) {
    if (closed) Broken("a frame to a link the service closed");
    std::string_view op = OpOf(*frame);
    static const std::set<std::string_view> roomOps = {
        Protocol::Op::Rpc, Protocol::Op::State, Protocol::Op::Event, Protocol::Op::Instantiate,
        Protocol::Op::Destroyed, Protocol::Op::Props, Protocol::Op::MemberJoined, Protocol::Op::MemberLeft,
        Protocol::Op::MemberInactive, Protocol::Op::MemberActive, Protocol::Op::Master, Protocol::Op::Room,
    };
    if (roomOps.count(op)) {
        int member = 0;
        const net::ServerRoom* in = world->server.RoomOf(id, member);
        if (!in) Broken("a room's message to a link in no room");
        auto it = in->members.find(member);
        if (it == in->members.end() || it->second.connection != id) Broken("a room's message to a link that is not its member");
        if (world->actingRoom && (op == Protocol::Op::Rpc || op == Protocol::Op::State || op == Protocol::Op::Event) &&
            in != world->actingRoom)
            Broken("a relayed message reached another room");
    }
    if (op == Protocol::Op::Joined) {
        auto m = nlohmann::json::parse(*frame);
        std::string secret = m.value("secret", "");
        std::string name = m["room"].value("name", "");
        int self = m.value("self", 0);
        if (secret.size() < 32) Broken("a place without a proper secret");
        auto known = world->places.find(secret);
        if (m.value("rejoined", false)) {
            if (known == world->places.end() || known->second != std::make_pair(name, self))
                Broken("a place taken back under another number or room");
            if (secret != world->sentSecret) Broken("a place taken back without its secret");
        } else {
            if (known != world->places.end()) Broken("a secret handed out twice");
            world->places[secret] = {name, self};
        }
        secrets[name] = secret;
    }
}

void CheckRooms(World& w) {
    std::map<std::uint64_t, int> memberships;
    w.server.ForEachRoom([&](const net::ServerRoom& room) {
        if (room.maxMembers > 0 && static_cast<int>(room.members.size()) > room.maxMembers) Broken("a room over its maximum");
        for (const auto& [number, m] : room.members) {
            if (m.number != number || number <= 0 || number >= room.nextNumber) Broken("a member number out of order");
            auto place = w.places.find(m.secret);
            if (place == w.places.end() || place->second != std::make_pair(room.name, number))
                Broken("a member whose place is not the one its secret was given for");
            if (!m.IsActive()) continue;
            ++memberships[m.connection];
            int member = 0;
            if (w.server.RoomOf(m.connection, member) != &room || member != number)
                Broken("a connection that does not know the room it is a member of");
        }
        for (const auto& [view, o] : room.objects) {
            if (o.view != view || !room.members.count(o.owner)) Broken("an object of nobody in the room");
            if (view % Protocol::ViewsPerMember == 0 || view / Protocol::ViewsPerMember != o.owner)
                Broken("an object outside its owner's range");
        }
    });
    for (const auto& [connection, count] : memberships)
        if (count > 1) Broken("a connection in two rooms");
    for (Peer& p : w.peers) {
        if (!p.id || p.closed) continue;
        int member = 0;
        const net::ServerRoom* in = w.server.RoomOf(p.id, member);
        if (in && !memberships.count(p.id)) Broken("a connection that names a room not listing it");
    }
}

std::string Room(unsigned n) { return "r" + std::to_string(n); }

std::string Props(Script& s, const char* field) {
    std::string out = std::string("\"") + field + "\":{";
    unsigned count = 1 + s.Next(3);
    for (unsigned i = 0; i < count; ++i) {
        if (i) out += ',';
        out += "\"k" + std::to_string(s.Next(3)) + "\":";
        switch (s.Next(4)) {
        case 0: out += "null"; break;
        case 1: out += std::to_string(s.Next(4)); break;
        case 2: out += "\"" + std::string(s.Next(2) ? 900 : 3, 'x') + "\""; break;
        default: out += "true"; break;
        }
    }
    return out + "}";
}

// The frame one client step sends, or empty for a step that is not a frame.
std::string Step(World& w, Script& s, Peer& p, unsigned action) {
    int member = 0;
    w.server.RoomOf(p.id, member);
    auto secretFor = [&](const std::string& room) -> std::string {
        switch (s.Next(4)) {
        case 0: return "";
        case 1: return std::string(32, 'f');
        default: {
            // Its own, or another slot's: a thief who read it.
            Peer& from = s.Next(3) == 0 ? w.peers[s.Next(Slots)] : p;
            auto it = from.secrets.find(room);
            return it == from.secrets.end() ? "" : it->second;
        }
        }
    };
    auto withSecret = [&](const char* op, const std::string& room) {
        std::string secret = secretFor(room);
        w.sentSecret = secret;
        std::string text = std::string("{\"op\":\"") + op + "\",\"name\":\"" + room + "\"";
        if (!secret.empty()) text += ",\"secret\":\"" + secret + "\"";
        return text + "}";
    };
    // Views near the member's range, its edges and other members' ranges included.
    auto view = [&] {
        switch (s.Next(4)) {
        case 0: return 1 + static_cast<int>(s.Next(3));
        case 1: return static_cast<int>(s.Next(5)) * Protocol::ViewsPerMember + static_cast<int>(s.Next(3));
        default: return member * Protocol::ViewsPerMember + static_cast<int>(s.Next(4));
        }
    };
    switch (action) {
    case 0: {
        static const char* users[] = {"", "u0", "u1", "u2"};
        return std::string("{\"op\":\"hello\",\"protocol\":") + (s.Next(8) ? "2" : "1") +
               ",\"version\":\"v\",\"userId\":\"" + users[s.Next(4)] + "\"}";
    }
    case 1: {
        static const char* ttls[] = {"0", "500", "20000"};
        std::string text = "{\"op\":\"create\",\"name\":\"" + Room(s.Next(3)) + "\",\"options\":{\"maxMembers\":" +
                           std::to_string(s.Next(4)) + ",\"memberTtl\":" + ttls[s.Next(3)] + ",\"emptyTtl\":" +
                           ttls[s.Next(3)] + ",\"visible\":" + (s.Next(2) ? "true" : "false") + "}";
        if (s.Next(2)) text += "," + Props(s, "props");
        return text + "}";
    }
    case 2: return withSecret("join", Room(s.Next(3)));
    case 3: return withSecret("rejoin", Room(s.Next(3)));
    case 4: return R"({"op":"joinRandom"})";
    case 5: return std::string("{\"op\":\"leave\",\"inactive\":") + (s.Next(2) ? "true" : "false") + "}";
    case 6: return "{\"op\":\"instantiate\",\"view\":" + std::to_string(view()) + ",\"template\":\"t\"}";
    case 7: return "{\"op\":\"destroy\",\"view\":" + std::to_string(view()) + "}";
    case 8: return "{\"op\":\"state\",\"view\":" + std::to_string(view()) + ",\"values\":[1,\"a\"]}";
    case 9: return "{\"op\":\"rpc\",\"view\":" + std::to_string(view()) + ",\"method\":\"M\",\"args\":[2]}";
    case 10: return R"({"op":"event","name":"E","args":[3]})";
    case 11: {
        std::string text = "{\"op\":\"setProps\"," + Props(s, "props");
        if (s.Next(2)) text += "," + Props(s, "expect");
        return text + "}";
    }
    case 12: return std::string("{\"op\":\"setRoom\",\"open\":") + (s.Next(2) ? "true" : "false") + ",\"visible\":" +
                    (s.Next(2) ? "true" : "false") + "}";
    case 13: return R"([{"op":"event","name":"A"},{"op":"leave","inactive":true},{"op":"rejoin","name":"r0"}])";
    default: return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World w({.maxMembersPerRoom = 3,
             .maxObjectsPerRoom = 6,
             .maxRoomPropertyBytes = 2000,
             .messageBurst = 40,
             .maxStrikes = 6,
             .lonelyRoomTtlMs = 3000,
             .maxRoomsPerConnection = 2,
             .maxRoomsPerAddress = 3,
             .connectionBurstPerAddress = 8,
             .failedRejoinBurstPerAddress = 4});
    Script s(data, size);
    net::RoomServer::RelayCounts counts;
    while (!s.Done()) {
        Peer& p = w.peers[s.Next(Slots)];
        unsigned action = s.Next(18);
        w.actingRoom = nullptr;
        w.sentSecret.clear();
        if (action == 14) {
            // Connect, or connect again after the link went away.
            if (p.id && !p.closed) w.server.ConnectionClosed(p.id);
            p.closed = false;
            // Refused, the id is 0 and the peer closed until it connects again.
            p.id = w.server.OpenConnection(p, {p.slot % 2 ? "10.0.0.1" : "10.0.0.2", "fuzz"});
        } else if (action == 15) {
            // The link drops without a word.
            if (p.id && !p.closed) w.server.ConnectionClosed(p.id);
            p.id = 0;
        } else if (action == 16) {
            static const std::int64_t steps[] = {1, 400, 1000, 3000, 20000};
            w.now += steps[s.Next(5)];
            if (w.server.HasTimersDue() || s.Next(2)) w.server.Tick();
        } else if (action == 17) {
            if (p.id && !p.closed) w.server.ReceiveOversizedFrame(p.id, 70000);
        } else if (p.id && !p.closed) {
            std::string frame = Step(w, s, p, action);
            if (!frame.empty()) {
                int member = 0;
                w.actingRoom = w.server.RoomOf(p.id, member);
                // The relay's shared path first, as a transport with several threads does.
                auto decoded = w.server.Decoder().Decode(frame);
                if (!w.server.RelayShared(p.id, decoded, frame.size(), counts))
                    w.server.ReceiveDecoded(p.id, std::move(decoded), frame.size());
                w.server.PublishCounts(counts);
                w.server.CloseSlow(counts.slow);
            }
        }
        w.actingRoom = nullptr;
        CheckRooms(w);
    }
    w.server.Shutdown(Protocol::Causes::ServerShutdown);
    for (Peer& p : w.peers)
        if (p.id && !p.closed && w.server.ConnectionCount() > 0) Broken("a link left open by the shutdown");
    return 0;
}
