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
    std::size_t maxFrameBytes = 4096;
    std::size_t maxOutboundBytes = 1 << 20;  // queued for one connection
    double messageRate = 60;  // per second and connection
    double messageBurst = 120;
    int floodLimit = 100;  // messages dropped for rate before a disconnect
    int maxStrikes = 10;  // refused messages before a disconnect
    std::int64_t helloTimeoutMs = 10000;
    std::int64_t maxMemberTtlMs = 300000;
    std::int64_t maxEmptyRoomTtlMs = 300000;
};

}  // namespace net
