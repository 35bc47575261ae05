#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/DisconnectCause.h"
#include "net/IRoomListener.h"
#include "net/ITransport.h"
#include "net/NetValue.h"
#include "net/RoomTypes.h"

namespace net {

class RoomClientMessages;

// The game's client of the room service. It is serviced from the frame loop:
// Service() moves the transport's bytes, dispatches every notice, remote
// call and state message that arrived, and runs the state exchange when it
// is due. No thread is started, so a stalled frame loop is a stalled client
// (the socket layer still answers the service's pings when Service() runs).
// Operations that talk to the service return false when the client is not in
// a state to send them; their outcome arrives as a notice.
class RoomClient {
public:
    enum class State { Disconnected, Connecting, ConnectedToMaster, Joining, Joined, Leaving };

    struct Room {
        std::string name;
        int maxMembers = 0;
        int memberTtlMs = 0;
        int emptyRoomTtlMs = 0;
        bool visible = true;
        bool open = true;
        bool publishUserId = false;
        int masterNumber = 0;
        std::map<int, RoomMember> members;  // by member number, inactive ones included
        PropertyMap properties;

        // Members with a place in the room, inactive ones included.
        int MemberCount() const { return static_cast<int>(members.size()); }
        int ActiveMemberCount() const;
    };

    using TransportFactory = std::function<std::unique_ptr<ITransport>()>;
    using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic
    using Diagnostics = std::function<void(std::string_view)>;

    explicit RoomClient(TransportFactory factory, Clock clock = {});
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // Where a diagnostic line goes (an unknown view, a dropped message).
    void SetDiagnostics(Diagnostics sink) { diagnostics = std::move(sink); }

    void AddListener(IRoomListener* listener);
    // Safe inside a notice: the listener gets nothing more.
    void RemoveListener(IRoomListener* listener);

    // Identity, given before Connect(). Authentication type is none: the
    // user id names the member; a client that sets none is given one by the
    // service, which UserId() then returns and every later hello sends.
    void SetNickname(std::string nickname);
    const std::string& Nickname() const { return nickname; }
    bool HasAuthValues() const { return hasAuthValues; }
    void SetUserId(std::string userId);
    const std::string& UserId() const { return userId; }

    // Taking a place back (a rejoin, or joining by name the room one has a
    // place in) needs the user id and the secret the service gave with the
    // place; RejoinRoom, JoinRoom of that room and ReconnectAndRejoin send
    // it by themselves. The secret is a password for the place: a game that
    // wants to come back after a restart stores it (with UserId() and the
    // room's name) and gives it back before rejoining. Without it the client
    // joins as a new member.
    //
    // The secret of the place in RejoinSecretRoom(), empty when there is none
    // (before the first room, after leaving for good).
    const std::string& RejoinSecret() const { return rejoinSecret; }
    const std::string& RejoinSecretRoom() const { return secretRoom; }
    // Restores a stored secret for the room it came with, which becomes
    // LastRoomName(); after Connect(), RejoinRoom(LastRoomName()) takes the
    // place back. An empty secret forgets it.
    void SetRejoinSecret(std::string roomName, std::string secret);

    // Connects under a version text: clients of other versions never see
    // this one's rooms. Ready is notified by OnConnectedToMaster.
    bool Connect(std::string version);
    // Closes the link; OnDisconnected(DisconnectByClient) follows in Service().
    void Disconnect();
    // Connects again under the last version and rejoins the last room.
    bool ReconnectAndRejoin();
    void Service();

    State GetState() const { return state; }
    bool IsConnected() const { return state != State::Disconnected && state != State::Connecting; }
    bool InRoom() const { return state == State::Joined; }
    const std::string& Version() const { return version; }
    DisconnectCause::Value LastDisconnectCause() const { return lastCause; }

    // Matchmaking.
    bool JoinRandomRoom();
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    bool JoinRoom(const std::string& name);
    bool RejoinRoom(const std::string& name);
    // For good unless becomeInactive (then the place is kept for the member
    // time-to-live, as after a drop).
    bool LeaveRoom(bool becomeInactive = false);
    bool RequestRoomList();
    const std::vector<RoomInfo>& RoomList() const { return roomList; }

    // The current room, or null outside one.
    const Room* CurrentRoom() const { return InRoom() ? &room : nullptr; }
    const std::string& LastRoomName() const { return lastRoomName; }
    // The master client's alone: false (and nothing sent) for any other member.
    bool SetRoomVisible(bool visible);
    bool SetRoomOpen(bool open);
    int LocalMemberNumber() const { return InRoom() ? localNumber : 0; }
    bool IsMasterClient() const { return InRoom() && room.masterNumber == localNumber; }
    const RoomMember* FindMember(int number) const;

    // Objects created over the network: the view id, or 0 when not in a room.
    int Instantiate(const std::string& templateName, NetVector3 position, NetQuaternion rotation = {});
    bool Destroy(int viewId);
    const std::map<int, NetObject>& Objects() const { return objects; }
    const NetObject* FindObject(int viewId) const;

    // Endpoints for remote calls and state exchange. Scene views (ids
    // 1..999) exist on every device and are written by the master client;
    // a created object's view is written by its owner. The view must outlive
    // its registration.
    void RegisterView(int viewId, INetworkView* view, bool exchangeState = true);
    void UnregisterView(int viewId);
    bool IsWriter(int viewId) const;

    // A remote call to every member, this one included: the local copy runs
    // now, inside this call; the others receive it in this device's order.
    bool Rpc(int viewId, const std::string& method, const NetValues& args = {});
    // A room-wide message by name, delivered like a remote call.
    bool RaiseEvent(const std::string& name, const NetValues& args = {});

    // State exchanges per second for every view this device writes.
    void SetSendRate(int perSecond);
    int SendRate() const { return sendRate; }

    // Shared room properties. Applied here at once and in the service's
    // order everywhere; with `expected`, the change is made only if each
    // expected key holds that value there (an empty text value in expected
    // means "absent"). An empty text value in props removes the key.
    bool SetRoomProperties(const PropertyMap& props, const PropertyMap& expected = {});

    // The service's clock in milliseconds, the same on every member.
    std::int64_t ServerTime() const;
    // Round trip of the last clock exchange, in milliseconds.
    std::int64_t RoundTripMs() const { return roundTripMs; }

private:
    friend class RoomClientMessages;

    void SendFrame(std::string frame);
    void BeginSession();
    void HandleFrame(const std::string& frame);
    void HandleTransportClosed();
    void EnterDisconnected(DisconnectCause::Value cause);
    void RunStateExchange(std::int64_t now);
    void Diagnose(std::string_view line) const;
    std::int64_t Now() const { return clock(); }
    // Listeners added during the walk are reached too (index loop on
    // purpose); removed ones are blanked and compacted afterwards.
    template <class F>
    void Notify(F&& call) {
        ++notifyDepth;
        for (std::size_t i = 0; i < listeners.size(); ++i)
            if (listeners[i]) call(*listeners[i]);
        if (--notifyDepth == 0) CompactListeners();
    }
    void CompactListeners();
    void ClearRoomObjects();
    int NextViewId();

    TransportFactory factory;
    Clock clock;
    Diagnostics diagnostics;
    std::unique_ptr<ITransport> transport;
    std::vector<IRoomListener*> listeners;
    int notifyDepth = 0;

    std::string nickname;
    std::string userId;
    bool hasAuthValues = false;
    std::string version;
    State state = State::Disconnected;
    DisconnectCause::Value lastCause = DisconnectCause::Value::None;
    DisconnectCause::Value byeCause = DisconnectCause::Value::None;
    bool pendingDisconnectNotice = false;
    bool rejoinOnWelcome = false;
    bool welcomed = false;

    Room room;
    int localNumber = 0;
    std::string lastRoomName;
    std::string rejoinSecret;
    std::string secretRoom;  // the room rejoinSecret is a place in
    std::string roomOfObjects;  // the room the objects below belong to
    std::map<int, NetObject> objects;
    int nextObjectIndex = 1;
    std::vector<RoomInfo> roomList;

    struct ViewEntry {
        INetworkView* view = nullptr;
        bool exchangeState = true;
    };
    std::map<int, ViewEntry> views;

    // Property writes of this device not yet answered by the service, oldest
    // first. A key with a write in flight ignores other members' values:
    // the service applied those first, and this device's write wins there.
    std::deque<std::vector<std::string>> pendingWrites;
    std::map<std::string, int> pendingKeys;

    int sendRate = 10;
    std::int64_t nextStateAt = 0;

    std::int64_t clockOffset = 0;
    std::int64_t roundTripMs = -1;
    std::int64_t helloSentAt = 0;
    std::int64_t nextPingAt = 0;
};

}  // namespace net
