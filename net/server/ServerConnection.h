#pragma once
#include <cstdint>
#include <string>

#include "net/IFrameServer.h"
#include "net/server/TokenBucket.h"

namespace net {

struct ServerRoom;

// One connection as the room server keeps it.
struct ServerConnection {
    std::uint64_t id = 0;
    IFramePeer* peer = nullptr;
    ConnectionInfo info;
    bool greeted = false;
    std::string version;
    std::string nickname;
    std::string userId;
    ServerRoom* room = nullptr;
    int member = 0;
    std::size_t roomsCreated = 0;  // still alive
    TokenBucket bucket;
    int strikes = 0;
    int floodDrops = 0;
    std::int64_t lastRateErrorAt = -1000000;
    std::int64_t openedAt = 0;
    bool overBound = false;  // listed for the transport's second look (RoomServer::TakeOverBound)
};

}  // namespace net
