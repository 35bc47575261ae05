#pragma once
#include <cstddef>
#include <cstdint>

namespace net {

// The room service's caps and timeouts (settings of snakes-server).
struct RoomServerLimits {
    std::size_t maxConnections = 15000;
    std::size_t maxRooms = 5000;
    int maxMembersPerRoom = 16;
    std::size_t maxObjectsPerRoom = 256;
    std::size_t maxRoomProperties = 64;
    std::size_t maxRoomPropertyBytes = 16 * 1024;  // keys and values of one room together
    std::size_t maxFrameBytes = 4096;
    std::size_t maxOutboundBytes = 1 << 20;  // queued for one connection
    double messageRate = 60;  // per second and connection
    double messageBurst = 120;
    int floodLimit = 100;  // messages dropped for rate before a disconnect
    int maxStrikes = 10;  // refused messages before a disconnect
    std::int64_t helloTimeoutMs = 10000;
    std::int64_t maxMemberTtlMs = 300000;
    std::int64_t maxEmptyRoomTtlMs = 300000;
    // A room nobody but its creator ever joined keeps the creator's place
    // and then stands empty for at most this long each.
    std::int64_t lonelyRoomTtlMs = 15000;
    // Rooms one connection, and one address, created that are still alive.
    std::size_t maxRoomsPerConnection = 4;
    std::size_t maxRoomsPerAddress = 100;
    // New connections a second from one address, and their burst.
    double connectionRatePerAddress = 20;
    double connectionBurstPerAddress = 100;
    // Rejoins presenting a wrong secret (or naming no place) a second from
    // one address, and their burst: what is left for guessing.
    double failedRejoinRatePerAddress = 1;
    double failedRejoinBurstPerAddress = 10;
};

}  // namespace net
