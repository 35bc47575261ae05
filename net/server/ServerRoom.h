#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "net/NetValue.h"

namespace net {

struct ServerConnection;

// A room as the service keeps it. Members keep their number while they are
// inactive; objects stay until their owner leaves for good.
struct ServerRoom {
    struct Member {
        int number = 0;
        std::string nickname;
        std::string userId;
        // Given to the member alone when it joins: taking the place back
        // needs it, as user ids are no secret.
        std::string secret;
        std::uint64_t connection = 0;  // 0 while inactive
        ServerConnection* link = nullptr;  // the active connection, for the relay's hot path
        std::int64_t inactiveSince = 0;
        bool IsActive() const { return connection != 0; }
    };
    struct Object {
        int view = 0;
        int owner = 0;
        std::string templateName;
        double position[3] = {0, 0, 0};
        double rotation[4] = {0, 0, 0, 1};
    };

    std::string version;
    std::string name;
    std::uint64_t sequence = 0;  // creation order, for random matchmaking
    int maxMembers = 0;
    std::int64_t memberTtlMs = 0;
    std::int64_t emptyTtlMs = 0;
    bool visible = true;
    bool open = true;
    bool publishUserId = false;
    // Until a second member arrives, the times above are cut to this, so a
    // room made only to take a place in the table goes soon after its maker.
    std::int64_t lonelyTtlMs = 0;
    std::uint64_t creator = 0;  // connection id
    std::string creatorAddress;

    int nextNumber = 1;
    int master = 0;
    std::map<int, Member> members;
    std::map<int, Object> objects;
    std::map<std::string, NetValue> properties;
    std::int64_t emptySince = -1;  // set while the room has no member at all

    int ActiveCount() const {
        int n = 0;
        for (const auto& [number, m] : members)
            if (m.IsActive()) ++n;
        return n;
    }
    bool EverShared() const { return nextNumber > 2; }
    std::int64_t MemberTtl() const { return EverShared() ? memberTtlMs : std::min(memberTtlMs, lonelyTtlMs); }
    std::int64_t EmptyTtl() const { return EverShared() ? emptyTtlMs : std::min(emptyTtlMs, lonelyTtlMs); }
    // The timers: a member's place once it has been away for its
    // time-to-live, the room once it has stood empty for its own.
    bool PlaceRanOut(const Member& m, std::int64_t nowMs) const {
        return !m.IsActive() && nowMs - m.inactiveSince >= MemberTtl();
    }
    bool EmptyTimeRanOut(std::int64_t nowMs) const {
        return members.empty() && emptySince >= 0 && nowMs - emptySince >= EmptyTtl();
    }
    bool HasFreePlace() const { return maxMembers <= 0 || static_cast<int>(members.size()) < maxMembers; }
    Member* FindByUserId(const std::string& userId) {
        for (auto& [number, m] : members)
            if (m.userId == userId) return &m;
        return nullptr;
    }
};

}  // namespace net
