#pragma once
#include <string>
#include <vector>

#include "net/DisconnectCause.h"
#include "net/NetValue.h"
#include "net/RoomTypes.h"

namespace net {

// Notices of the room client. They are delivered on the thread that calls
// RoomClient::Service(), between frames, in the order the service reported
// them; a local effect (this device's own remote call, event or created
// object) is delivered inside the call that caused it. Every method has an
// empty default, so a listener overrides only what it handles.
class IRoomListener {
public:
    virtual ~IRoomListener() = default;

    // Connected and ready for matchmaking; also after leaving a room.
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(const std::string& message) {}  // also a failed rejoin
    virtual void OnJoinRandomFailed(const std::string& message) {}
    virtual void OnCreateRoomFailed(const std::string& message) {}
    virtual void OnLeftRoom() {}
    virtual void OnDisconnected(DisconnectCause::Value cause) {}

    virtual void OnMemberEnteredRoom(const RoomMember& member) {}
    // Gone for good: its objects have been destroyed just before.
    virtual void OnMemberLeftRoom(const RoomMember& member) {}
    // Dropped out (inactive) or came back within its time-to-live.
    virtual void OnMemberActivityChanged(const RoomMember& member) {}
    virtual void OnMasterClientSwitched(const RoomMember& newMaster) {}

    virtual void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) {}
    // Keys whose value changed (a removed key maps to an empty text value
    // here and is absent from the room's properties).
    virtual void OnRoomPropertiesUpdate(const PropertyMap& changed) {}
    // A compare-and-set was refused; the room's properties now hold the
    // service's values again.
    virtual void OnRoomPropertiesFailed(const PropertyMap& current) {}
    virtual void OnEvent(int sender, const std::string& name, const NetValues& args) {}

    // A network-created object exists (also the room's objects on joining).
    virtual void OnInstantiate(const NetObject& object) {}
    virtual void OnDestroy(const NetObject& object) {}

    // Any other error the service reported (code and message).
    virtual void OnError(const std::string& code, const std::string& message) {}

    // Called once at the end of every RoomClient::Service().
    virtual void OnUpdate() {}
};

// One object's endpoint on this device, addressed by its view id.
class INetworkView {
public:
    virtual ~INetworkView() = default;
    virtual void OnRpc(int sender, const std::string& method, const NetValues& args) {}
    // The writer's turn in the state exchange: append values; none sends nothing.
    virtual void OnWriteState(NetValues& values) {}
    // Another device's values for this view.
    virtual void OnReadState(int sender, const NetValues& values) {}
};

}  // namespace net
