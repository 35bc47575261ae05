#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/NetValue.h"

namespace net {

// One decoded, validated message from a client. Only the fields of its
// operation are set; names are already cleaned and within their limits.
struct ClientMessage {
    enum class Op {
        Hello, Ping, Rooms, JoinRandom, Create, Join, Rejoin, Leave, SetRoom,
        Rpc, Instantiate, Destroy, State, SetProps, Event,
    };
    // A property change: no value means "remove" (in expectations: "absent").
    using PropertyList = std::vector<std::pair<std::string, std::optional<NetValue>>>;

    Op op = Op::Ping;
    // hello
    int protocol = 0;
    std::string version;
    std::string nickname;
    std::string userId;
    // ping
    std::int64_t clientTime = 0;
    // create/join/rejoin: the room name; rpc: the method; instantiate: the
    // template; event: the event name
    std::string name;
    // join/rejoin: the secret the service gave for a place in the room
    std::string secret;
    // create
    int maxMembers = 0;
    std::int64_t memberTtlMs = 0;
    std::int64_t emptyTtlMs = 0;
    bool publishUserId = false;
    // create, setRoom
    std::optional<bool> visible;
    std::optional<bool> open;
    // leave
    bool inactive = false;
    // rpc, instantiate, destroy, state
    std::int64_t view = 0;
    // rpc/event arguments, state values
    NetValues values;
    // instantiate
    double position[3] = {0, 0, 0};
    double rotation[4] = {0, 0, 0, 1};
    // setProps, create
    PropertyList props;
    PropertyList expect;

    // Back to a fresh message, keeping the storage of its texts and lists
    // for the next message decoded into it. Every field above is reset here.
    void Clear() {
        op = Op::Ping;
        protocol = 0;
        version.clear();
        nickname.clear();
        userId.clear();
        clientTime = 0;
        name.clear();
        secret.clear();
        maxMembers = 0;
        memberTtlMs = 0;
        emptyTtlMs = 0;
        publishUserId = false;
        visible.reset();
        open.reset();
        inactive = false;
        view = 0;
        values.clear();
        for (double& p : position) p = 0;
        rotation[0] = rotation[1] = rotation[2] = 0;
        rotation[3] = 1;
        props.clear();
        expect.clear();
    }

    bool operator==(const ClientMessage& other) const = default;
};

}  // namespace net
