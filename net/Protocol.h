#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// Fixed facts of the wire protocol shared by the client and the service
// (docs/protocol.md describes every message).
class Protocol {
public:
    // Sent in "hello" and "welcome"; a service refuses a client of another one.
    // 2: a place is taken back with the secret "joined" gave, not the user id alone.
    static constexpr int Version = 2;
    static constexpr int DefaultPort = 7350;
    // A frame larger than this is refused by default, as peers do.
    static constexpr std::size_t DefaultMaxFrameBytes = 4096;

    // View ids: 1..999 are views of objects of the scene (written by the
    // master client); member n's created objects get n*ViewsPerMember+1 ..
    // n*ViewsPerMember+ViewsPerMember-1.
    static constexpr int ViewsPerMember = 1000;
    static constexpr int MaxSceneViewId = ViewsPerMember - 1;
    static bool IsSceneView(std::int64_t viewId) { return viewId >= 1 && viewId <= MaxSceneViewId; }
    // The member whose range holds the view; 0 for scene views and for the
    // n*ViewsPerMember that begin each range and belong to nobody.
    static int OwnerOfView(std::int64_t viewId) {
        if (IsSceneView(viewId) || viewId % ViewsPerMember == 0) return 0;
        return static_cast<int>(viewId / ViewsPerMember);
    }

    // Length limits, counted in characters (UTF-8 code points).
    static constexpr std::size_t MaxNicknameLength = 32;
    static constexpr std::size_t MaxUserIdLength = 128;
    static constexpr std::size_t MaxVersionLength = 32;
    static constexpr std::size_t MaxRoomNameLength = 64;
    static constexpr std::size_t MaxSecretLength = 128;
    static constexpr std::size_t MaxNameLength = 64;  // methods, templates, events, property keys
    static constexpr std::size_t MaxArgs = 16;
    static constexpr std::size_t MaxBatch = 64;  // messages in one array frame

    // Operation names.
    struct Op {
        static constexpr std::string_view Hello = "hello";
        static constexpr std::string_view Welcome = "welcome";
        static constexpr std::string_view Ping = "ping";
        static constexpr std::string_view Pong = "pong";
        static constexpr std::string_view Rooms = "rooms";
        static constexpr std::string_view RoomList = "roomList";
        static constexpr std::string_view JoinRandom = "joinRandom";
        static constexpr std::string_view Create = "create";
        static constexpr std::string_view Join = "join";
        static constexpr std::string_view Rejoin = "rejoin";
        static constexpr std::string_view Leave = "leave";
        static constexpr std::string_view Joined = "joined";
        static constexpr std::string_view Left = "left";
        static constexpr std::string_view SetRoom = "setRoom";
        static constexpr std::string_view Room = "room";
        static constexpr std::string_view MemberJoined = "memberJoined";
        static constexpr std::string_view MemberLeft = "memberLeft";
        static constexpr std::string_view MemberInactive = "memberInactive";
        static constexpr std::string_view MemberActive = "memberActive";
        static constexpr std::string_view Master = "master";
        static constexpr std::string_view Rpc = "rpc";
        static constexpr std::string_view Instantiate = "instantiate";
        static constexpr std::string_view Destroy = "destroy";
        static constexpr std::string_view Destroyed = "destroyed";
        static constexpr std::string_view State = "state";
        static constexpr std::string_view SetProps = "setProps";
        static constexpr std::string_view Props = "props";
        static constexpr std::string_view Event = "event";
        static constexpr std::string_view Error = "error";
        static constexpr std::string_view Bye = "bye";
    };

    // Error codes carried by "error".
    struct Errors {
        static constexpr std::string_view Malformed = "malformed";
        static constexpr std::string_view TooLarge = "tooLarge";
        static constexpr std::string_view UnknownOp = "unknownOp";
        static constexpr std::string_view BadField = "badField";
        static constexpr std::string_view RateLimited = "rateLimited";
        static constexpr std::string_view NotReady = "notReady";
        static constexpr std::string_view NotInRoom = "notInRoom";
        static constexpr std::string_view AlreadyInRoom = "alreadyInRoom";
        static constexpr std::string_view JoinFailed = "joinFailed";
        static constexpr std::string_view RandomJoinFailed = "randomJoinFailed";
        static constexpr std::string_view CreateFailed = "createFailed";
        static constexpr std::string_view NotOwner = "notOwner";
        static constexpr std::string_view UnknownView = "unknownView";
        static constexpr std::string_view CasFailed = "casFailed";
        static constexpr std::string_view Limit = "limit";
    };

    // Causes carried by "bye", the service's last word before it closes.
    struct Causes {
        static constexpr std::string_view ServerShutdown = "serverShutdown";
        static constexpr std::string_view ProtocolViolation = "protocolViolation";
        static constexpr std::string_view Flood = "flood";
        static constexpr std::string_view TooSlow = "tooSlow";
        static constexpr std::string_view HandshakeTimeout = "handshakeTimeout";
        static constexpr std::string_view VersionMismatch = "versionMismatch";
        static constexpr std::string_view ServerFull = "serverFull";
        static constexpr std::string_view Replaced = "replaced";
        static constexpr std::string_view TooManyConnections = "tooManyConnections";
    };
};

}  // namespace net
