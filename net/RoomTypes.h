#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "net/NetValue.h"

namespace net {

// Plain data the client hands to the game: what a room, a member and a
// network-created object look like from this device.

using PropertyMap = std::map<std::string, NetValue>;

struct NetVector3 {
    double x = 0, y = 0, z = 0;
};

struct NetQuaternion {
    double x = 0, y = 0, z = 0, w = 1;
};

// Options of a room this device creates. Times are in milliseconds; the
// service caps them at its own limits.
struct RoomOptions {
    int maxMembers = 0;  // 0: as many as the service allows
    int memberTtlMs = 0;  // how long a dropped member keeps its place
    int emptyRoomTtlMs = 0;  // how long a room with nobody left is kept
    bool visible = true;  // found by random matchmaking and the room list
    bool open = true;  // accepts new members
    bool publishUserId = false;  // other members see user ids
    PropertyMap properties;  // shared room properties at creation
};

struct RoomMember {
    int number = 0;  // 1, 2, 3... in order of first arrival
    std::string nickname;
    std::string userId;  // empty unless the room publishes user ids (or it is this device)
    bool inactive = false;  // dropped out, within its time-to-live
    bool isLocal = false;

    // "#2 'Ann'" with " (inactive)" or " (local)" marks, for diagnostics.
    std::string Description() const;
};

// A room as the room list shows it.
struct RoomInfo {
    std::string name;
    int memberCount = 0;
    int maxMembers = 0;
    bool open = true;

    // "Room: 'abc' 2/4 open", for diagnostics.
    std::string Description() const;
};

struct NetObject {
    int viewId = 0;
    int owner = 0;  // member number of the creator
    std::string templateName;
    NetVector3 position;
    NetQuaternion rotation;
};

}  // namespace net
