/*
 * Turns the service's JSON frames into changes of the client's state and notices to its listeners.
 * HandleFrame parses a frame and passes each message object, alone or in an array, to Handle,
 * which picks a branch by the op text and does the work there or in a helper. The helpers are
 * static and keep nothing themselves: they work on RoomClient's private fields as its friend.
 * Fields are updated before the matching notice goes out, so a listener that queries the client
 * sees the new state. A session moves from Connecting through Welcome to ConnectedToMaster, then
 * from Joining through Joined, and Left brings it back; calls, objects, member changes and
 * property echoes are dropped outside a room.
 */
#include <algorithm>
#include <nlohmann/json.hpp>

#include "net/JsonWriter.h"
#include "net/NetJson.h"
#include "net/Protocol.h"
#include "net/RoomClient.h"

namespace net {

// Reads the service's messages into the client's state. Every field is read
// with a default, so a message from a newer or broken service is reduced to
// a diagnostic, never a crash.
class RoomClientMessages {
public:
    using json = nlohmann::json;

    static void Handle(RoomClient& c, const json& m);

private:
    static void Welcome(RoomClient& c, const json& m);
    static void Joined(RoomClient& c, const json& m);
    static void Error(RoomClient& c, const json& m);
    static void MemberJoined(RoomClient& c, const json& m);
    static void MemberGone(RoomClient& c, int number);
    static void MemberActivity(RoomClient& c, int number, bool inactive);
    static void Master(RoomClient& c, int number);
    static void Left(RoomClient& c);
    // Whose write a set of property values answers. OwnEcho and OwnFailure both settle this
    // device's oldest pending write; Other leaves the queue alone. OwnFailure also raises the
    // failed notice.
    enum class Source { Other, OwnEcho, OwnFailure };
    static void ApplyProperties(RoomClient& c, const json& props, Source source);
    static void SettleOwnWrite(RoomClient& c);
    static RoomMember ReadMember(const RoomClient& c, const json& m);
    static NetObject ReadObject(const json& m);
};

// Parsing runs with exceptions off, so malformed text comes back as a discarded value and costs
// one diagnostic line. Valid JSON that is neither an object nor an array is dropped silently, as
// are array items that are not objects.
void RoomClient::HandleFrame(const std::string& frame) {
    auto doc = nlohmann::json::parse(frame, nullptr, false);
    if (doc.is_discarded()) {
        Diagnose("dropped a frame that is not JSON");
        return;
    }
    if (doc.is_array()) {
        for (const auto& item : doc) {
            // Handlers run between items and can change the state, so it is checked again before
            // each one. Once the client is Disconnected, the rest of the batch belongs to a
            // finished session and is not applied.
            if (state == State::Disconnected) break;
            if (item.is_object()) RoomClientMessages::Handle(*this, item);
        }
    } else if (doc.is_object()) {
        RoomClientMessages::Handle(*this, doc);
    }
}

RoomMember RoomClientMessages::ReadMember(const RoomClient& c, const json& m) {
    RoomMember member;
    member.number = NetJson::Int(m, "nr");
    member.nickname = NetJson::Text(m, "nick");
    member.userId = NetJson::Text(m, "userId");
    member.inactive = NetJson::Bool(m, "inactive", false);
    // Compares with localNumber, so that field must be set before members are read; Joined assigns
    // it ahead of its member loop.
    member.isLocal = member.number == c.localNumber;
    // The local member's id comes from the client itself, whatever the message carries in that
    // field.
    if (member.isLocal) member.userId = c.userId;
    return member;
}

NetObject RoomClientMessages::ReadObject(const json& m) {
    NetObject object;
    object.viewId = NetJson::Int(m, "view");
    object.owner = NetJson::Int(m, "owner");
    object.templateName = NetJson::Text(m, "template");
    auto pos = m.find("pos");
    // Exactly three elements are required, so indexing cannot run past the array. With [1, 2] or
    // no array at all the object keeps its default position; the rotation below follows the same
    // rule with four.
    if (pos != m.end() && pos->is_array() && pos->size() == 3)
        object.position = NetVector3{NetJson::Number((*pos)[0]), NetJson::Number((*pos)[1]), NetJson::Number((*pos)[2])};
    auto rot = m.find("rot");
    if (rot != m.end() && rot->is_array() && rot->size() == 4)
        object.rotation = NetQuaternion{NetJson::Number((*rot)[0]), NetJson::Number((*rot)[1]),
                                        NetJson::Number((*rot)[2]), NetJson::Number((*rot)[3])};
    return object;
}

// Dispatches one message by its op. Branches that concern the current room return early unless the
// client is Joined, because a message can still arrive while it is leaving.
void RoomClientMessages::Handle(RoomClient& c, const json& m) {
    using Op = Protocol::Op;
    std::string op = NetJson::Text(m, "op");
    if (op == Op::Rpc) {
        if (!c.InRoom()) return;
        int view = NetJson::Int(m, "view");
        NetValues args;
        NetJson::ReadValues(m, "args", args);
        auto it = c.views.find(view);
        if (it == c.views.end()) {
            c.Diagnose("RPC '" + NetJson::Text(m, "method") + "' for view " + std::to_string(view) +
                       " that has no endpoint here");
            return;
        }
        it->second.view->OnRpc(NetJson::Int(m, "from"), NetJson::Text(m, "method"), args);
    } else if (op == Op::State) {
        if (!c.InRoom()) return;
        auto it = c.views.find(NetJson::Int(m, "view"));
        // A state message for an unregistered view is dropped without a diagnostic, unlike a
        // remote call.
        if (it == c.views.end()) return;
        NetValues values;
        NetJson::ReadValues(m, "values", values);
        it->second.view->OnReadState(NetJson::Int(m, "from"), values);
    } else if (op == Op::Event) {
        if (!c.InRoom()) return;
        NetValues args;
        NetJson::ReadValues(m, "args", args);
        int from = NetJson::Int(m, "from");
        std::string name = NetJson::Text(m, "name");
        c.Notify([&](IRoomListener& l) { l.OnEvent(from, name, args); });
    } else if (op == Op::Instantiate) {
        if (!c.InRoom()) return;
        NetObject object = ReadObject(m);
        // Stored before the notice, so a listener can already find the object by its view id. A
        // repeated id overwrites the earlier entry and is notified again.
        c.objects[object.viewId] = object;
        c.Notify([&](IRoomListener& l) { l.OnInstantiate(object); });
    } else if (op == Op::Destroyed) {
        if (!c.InRoom()) return;
        auto it = c.objects.find(NetJson::Int(m, "view"));
        if (it == c.objects.end()) return;
        // Copied before the erase, which invalidates the iterator, because the listeners are still
        // given the object's data.
        NetObject object = it->second;
        c.objects.erase(it);
        c.Notify([&](IRoomListener& l) { l.OnDestroy(object); });
    } else if (op == Op::Props) {
        if (!c.InRoom()) return;
        auto props = m.find("props");
        // The service sends this device's own writes back too. The sender's number tells such an
        // echo, which settles a pending write, from another member's change.
        bool own = NetJson::Int(m, "from") == c.localNumber;
        if (props != m.end()) ApplyProperties(c, *props, own ? Source::OwnEcho : Source::Other);
    } else if (op == Op::Pong) {
        std::int64_t sent = NetJson::Int64(m, "t");
        std::int64_t now = c.Now();
        std::int64_t rtt = now - sent;
        // The sample with the shortest round trip says the most about the offset.
        if (rtt >= 0 && (c.roundTripMs < 0 || rtt <= c.roundTripMs * 2)) {
            c.clockOffset = NetJson::Int64(m, "time") - (sent + now) / 2;
            c.roundTripMs = rtt;
        }
    } else if (op == Op::Welcome) {
        Welcome(c, m);
    } else if (op == Op::Joined) {
        Joined(c, m);
    } else if (op == Op::MemberJoined) {
        MemberJoined(c, m);
    } else if (op == Op::MemberLeft) {
        MemberGone(c, NetJson::Int(m, "nr"));
    } else if (op == Op::MemberInactive) {
        MemberActivity(c, NetJson::Int(m, "nr"), true);
    } else if (op == Op::MemberActive) {
        MemberActivity(c, NetJson::Int(m, "nr"), false);
    } else if (op == Op::Master) {
        Master(c, NetJson::Int(m, "nr"));
    } else if (op == Op::Room) {
        if (!c.InRoom()) return;
        // A field missing from the message keeps its present value, so the service may send just
        // one of the two.
        c.room.visible = NetJson::Bool(m, "visible", c.room.visible);
        c.room.open = NetJson::Bool(m, "open", c.room.open);
    } else if (op == Op::Left) {
        Left(c);
    } else if (op == Op::RoomList) {
        // Each list replaces the previous one entirely. A message without a rooms array leaves the
        // list empty, and listeners are still notified.
        c.roomList.clear();
        auto rooms = m.find("rooms");
        if (rooms != m.end() && rooms->is_array()) {
            for (const auto& r : *rooms) {
                if (!r.is_object()) continue;
                c.roomList.push_back(RoomInfo{NetJson::Text(r, "name"), NetJson::Int(r, "members"),
                                              NetJson::Int(r, "maxMembers"), NetJson::Bool(r, "open", true)});
            }
        }
        c.Notify([&](IRoomListener& l) { l.OnRoomListUpdate(c.roomList); });
    } else if (op == Op::Error) {
        Error(c, m);
    } else if (op == Op::Bye) {
        // Only the cause is recorded here; the state is unchanged and no listener is notified by
        // this branch.
        c.byeCause = DisconnectCause::FromByeCause(NetJson::Text(m, "cause"));
        c.Diagnose("the service closes the connection: " + NetJson::Text(m, "cause") + " " +
                   NetJson::Text(m, "message"));
    } else {
        c.Diagnose("ignored a message of unknown kind '" + op + "'");
    }
}

// Completes the connect. A welcome in any state but Connecting is ignored, so a repeated one
// cannot reset the state of a client that is already joining or in a room.
void RoomClientMessages::Welcome(RoomClient& c, const json& m) {
    if (c.state != RoomClient::State::Connecting) return;
    c.welcomed = true;
    // The id the service knows this member by (its own, when none was set):
    // a later hello must say the same to take a place back.
    std::string assigned = NetJson::Text(m, "userId");
    if (!assigned.empty()) c.userId = assigned;
    std::int64_t now = c.Now();
    c.roundTripMs = now - c.helloSentAt;
    // The hello doubles as the first clock sample, which later pongs are measured against. Hello
    // sent at 2000, welcome at 2080 and service time 9040 give a round trip of 80 and an offset of
    // 9040 - 2040 = 7000.
    c.clockOffset = NetJson::Int64(m, "time") - (c.helloSentAt + now) / 2;
    c.nextPingAt = now + 1000;
    c.state = RoomClient::State::ConnectedToMaster;
    if (c.rejoinOnWelcome) {
        // Cleared before the call so that one reconnect request causes one rejoin. Listeners get
        // no OnConnectedToMaster on this path, since a handler of it might start joining some
        // other room.
        c.rejoinOnWelcome = false;
        c.RejoinRoom(c.lastRoomName);
        return;
    }
    c.Notify([](IRoomListener& l) { l.OnConnectedToMaster(); });
}

// Enters a room from the service's full snapshot, for a first join and a rejoin alike. The new
// Room is built in a local and then moved in whole, so nothing of the former room's members or
// properties survives.
void RoomClientMessages::Joined(RoomClient& c, const json& m) {
    if (c.state != RoomClient::State::Joining) return;
    const json empty = json::object();
    auto roomIt = m.find("room");
    const json& r = roomIt != m.end() && roomIt->is_object() ? *roomIt : empty;
    RoomClient::Room room;
    room.name = NetJson::Text(r, "name");
    room.maxMembers = NetJson::Int(r, "maxMembers");
    room.memberTtlMs = NetJson::Int(r, "memberTtl");
    room.emptyRoomTtlMs = NetJson::Int(r, "emptyTtl");
    room.visible = NetJson::Bool(r, "visible", true);
    room.open = NetJson::Bool(r, "open", true);
    room.publishUserId = NetJson::Bool(r, "publishUserId", false);
    room.masterNumber = NetJson::Int(m, "master");
    // Set before the members are read, since ReadMember uses it to mark the local one.
    c.localNumber = NetJson::Int(m, "self");
    auto members = m.find("members");
    if (members != m.end() && members->is_array())
        for (const auto& item : *members)
            if (item.is_object()) {
                RoomMember member = ReadMember(c, item);
                // Entries without a positive number are dropped; a duplicate number keeps the last
                // entry.
                if (member.number > 0) room.members[member.number] = member;
            }
    auto props = m.find("props");
    if (props != m.end() && props->is_object())
        for (auto it = props->begin(); it != props->end(); ++it) {
            NetValue value;
            // A value that cannot be converted is skipped and the other properties are still
            // taken.
            if (NetJson::ReadValue(it.value(), value)) room.properties[it.key()] = value;
        }
    std::map<int, NetObject> snapshot;
    auto objects = m.find("objects");
    if (objects != m.end() && objects->is_array())
        for (const auto& item : *objects)
            if (item.is_object()) {
                NetObject object = ReadObject(item);
                snapshot[object.viewId] = object;
            }

    // True only if the service confirms a rejoin and the objects held here came from that same
    // room. It has to be worked out before the move below, which leaves room.name unspecified.
    bool sameRoom = NetJson::Bool(m, "rejoined", false) && c.roomOfObjects == room.name;
    c.room = std::move(room);
    // Writes from before this join get no answer in the new session. Left in place, their keys
    // would go on hiding other members' values.
    c.pendingWrites.clear();
    c.pendingKeys.clear();
    c.lastRoomName = c.room.name;
    // Overwritten even when the message brings no secret. secretRoom is then emptied as well, so
    // the two always describe the same place.
    c.rejoinSecret = NetJson::Text(m, "secret");
    c.secretRoom = c.rejoinSecret.empty() ? std::string() : c.room.name;
    c.state = RoomClient::State::Joined;
    c.nextObjectIndex = 1;
    c.nextStateAt = 0;

    // A rejoin of the room this device still shows keeps the objects that
    // still exist; anything else starts from the room's own list.
    if (!sameRoom) c.ClearRoomObjects();
    c.roomOfObjects = c.room.name;
    // Compares the objects held with the snapshot by view id. If 1001 and 1002 are held and the
    // snapshot has 1002 and 2001, then 1001 is reported destroyed and 2001 instantiated, while
    // 1002 takes the snapshot's data without a notice.
    std::vector<NetObject> gone;
    for (const auto& [id, object] : c.objects)
        if (!snapshot.count(id)) gone.push_back(object);
    std::vector<NetObject> added;
    for (const auto& [id, object] : snapshot)
        if (!c.objects.count(id)) added.push_back(object);
    // Replaced before the notices, so Objects() already shows the room's list when OnDestroy and
    // OnJoinedRoom run.
    c.objects = snapshot;
    for (const NetObject& object : gone) c.Notify([&](IRoomListener& l) { l.OnDestroy(object); });
    c.Notify([](IRoomListener& l) { l.OnJoinedRoom(); });
    // Created after the joined notice, so the game's handler of the room
    // arrival runs before it is asked to build other members' objects.
    for (const NetObject& object : added) {
        // A handler of OnJoinedRoom or OnInstantiate may leave the room; the remaining objects are
        // then not announced.
        if (!c.InRoom()) break;
        c.Notify([&](IRoomListener& l) { l.OnInstantiate(object); });
    }
}

// Sorts service errors into three kinds: a failed join or create with a notice of its own, a
// conditional property write whose expected values did not match, and the rest, which reach
// listeners through OnError.
void RoomClientMessages::Error(RoomClient& c, const json& m) {
    using E = Protocol::Errors;
    std::string code = NetJson::Text(m, "code");
    std::string message = NetJson::Text(m, "message");
    if (code == E::JoinFailed || code == E::RandomJoinFailed || code == E::CreateFailed) {
        // The state goes back before the notice, so a handler can start another attempt from
        // inside it, such as creating a room after a random join failed.
        if (c.state == RoomClient::State::Joining) c.state = RoomClient::State::ConnectedToMaster;
        if (code == E::JoinFailed) c.Notify([&](IRoomListener& l) { l.OnJoinRoomFailed(message); });
        else if (code == E::RandomJoinFailed) c.Notify([&](IRoomListener& l) { l.OnJoinRandomFailed(message); });
        else c.Notify([&](IRoomListener& l) { l.OnCreateRoomFailed(message); });
        return;
    }
    if (code == E::CasFailed) {
        auto props = m.find("props");
        // The message carries the values the service really holds. They are applied like an
        // update, and an empty object stands in when they are missing so that the write is still
        // settled and the failure still notified.
        ApplyProperties(c, props != m.end() ? *props : json::object(), Source::OwnFailure);
        return;
    }
    // A property write refused for a limit gets no echo either.
    if (NetJson::Text(m, "request") == Protocol::Op::SetProps) SettleOwnWrite(c);
    c.Diagnose("service error " + code + ": " + message);
    c.Notify([&](IRoomListener& l) { l.OnError(code, message); });
}

// Closes the oldest unanswered property write, relying on the service answering writes in the
// order they were sent. pendingKeys counts the writes in flight for each key, and a key is
// released when its count reaches zero. With nothing pending, it does nothing.
void RoomClientMessages::SettleOwnWrite(RoomClient& c) {
    if (c.pendingWrites.empty()) return;
    for (const std::string& key : c.pendingWrites.front()) {
        auto it = c.pendingKeys.find(key);
        if (it != c.pendingKeys.end() && --it->second <= 0) c.pendingKeys.erase(it);
    }
    c.pendingWrites.pop_front();
}

void RoomClientMessages::ApplyProperties(RoomClient& c, const json& props, Source source) {
    // Settled before the loop, or this write's own keys would still count as pending and its echo
    // would be skipped. Suppose "score" is written as 1 and then 2, so its count is 2: the first
    // echo lowers it to 1 and the value 1 is ignored, the second releases the key and 2 is
    // applied.
    if (source != Source::Other) SettleOwnWrite(c);
    if (!props.is_object()) return;
    // changed holds what really differs here and goes to the update notice. current holds every
    // value read from the message, changed or not, and goes to the failure notice, so the game can
    // see what beat its write.
    PropertyMap changed;
    PropertyMap current;
    for (auto it = props.begin(); it != props.end(); ++it) {
        // This device's own later write is still on its way and wins.
        if (c.pendingKeys.count(it.key())) continue;
        auto existing = c.room.properties.find(it.key());
        if (it.value().is_null()) {
            if (existing != c.room.properties.end()) {
                c.room.properties.erase(existing);
                // A removal is reported as an empty text value, the same convention
                // SetRoomProperties uses for removing a key. The stored map itself loses the
                // entry.
                changed[it.key()] = NetValue(std::string());
            }
            current[it.key()] = NetValue(std::string());
            continue;
        }
        NetValue value;
        if (!NetJson::ReadValue(it.value(), value)) continue;
        current[it.key()] = value;
        // A value equal to the stored one is left out of the notice, so the echo of a write
        // already applied here at once normally raises no second update.
        if (existing == c.room.properties.end() || existing->second != value) {
            c.room.properties[it.key()] = value;
            changed[it.key()] = value;
        }
    }
    if (!changed.empty()) c.Notify([&](IRoomListener& l) { l.OnRoomPropertiesUpdate(changed); });
    if (source == Source::OwnFailure) c.Notify([&](IRoomListener& l) { l.OnRoomPropertiesFailed(current); });
}

void RoomClientMessages::MemberJoined(RoomClient& c, const json& m) {
    if (!c.InRoom()) return;
    auto it = m.find("member");
    if (it == m.end() || !it->is_object()) return;
    RoomMember member = ReadMember(c, *it);
    if (member.number <= 0) return;
    // Assignment by number also covers a member that is already listed: its entry is replaced and
    // the entered notice is sent again.
    c.room.members[member.number] = member;
    c.Notify([&](IRoomListener& l) { l.OnMemberEnteredRoom(member); });
}

void RoomClientMessages::MemberGone(RoomClient& c, int number) {
    if (!c.InRoom()) return;
    auto it = c.room.members.find(number);
    if (it == c.room.members.end()) return;
    // Copied because the entry is erased before the listeners are told. During the OnDestroy
    // notices below, the member is already missing from the room.
    RoomMember member = it->second;
    c.room.members.erase(it);
    // A member gone for good takes its objects with it, on every device.
    std::vector<NetObject> gone;
    // Collected first and erased in a second loop, since erasing, or a handler changing the map,
    // would upset an iteration over c.objects.
    for (const auto& [id, object] : c.objects)
        if (object.owner == number) gone.push_back(object);
    for (const NetObject& object : gone) {
        c.objects.erase(object.viewId);
        c.Notify([&](IRoomListener& l) { l.OnDestroy(object); });
    }
    c.Notify([&](IRoomListener& l) { l.OnMemberLeftRoom(member); });
}

// Marks a member as dropped or returned while it keeps its place and its objects. An unknown
// number or an unchanged flag gives no notice.
void RoomClientMessages::MemberActivity(RoomClient& c, int number, bool inactive) {
    if (!c.InRoom()) return;
    auto it = c.room.members.find(number);
    if (it == c.room.members.end() || it->second.inactive == inactive) return;
    it->second.inactive = inactive;
    RoomMember member = it->second;
    c.Notify([&](IRoomListener& l) { l.OnMemberActivityChanged(member); });
}

void RoomClientMessages::Master(RoomClient& c, int number) {
    if (!c.InRoom() || c.room.masterNumber == number) return;
    c.room.masterNumber = number;
    auto it = c.room.members.find(number);
    // The new master may not be in the member list; listeners then get a member that carries only
    // the number.
    RoomMember member = it != c.room.members.end() ? it->second : RoomMember{number, "", "", false, false};
    c.Notify([&](IRoomListener& l) { l.OnMasterClientSwitched(member); });
}

// Accepted while Joined as well as Leaving, so the service can end the stay without a request from
// this client. The room is reset before OnLeftRoom, and CurrentRoom() is null inside it.
void RoomClientMessages::Left(RoomClient& c) {
    if (c.state != RoomClient::State::Leaving && c.state != RoomClient::State::Joined) return;
    c.state = RoomClient::State::ConnectedToMaster;
    c.room = RoomClient::Room{};
    c.ClearRoomObjects();
    c.Notify([](IRoomListener& l) { l.OnLeftRoom(); });
    // An OnLeftRoom handler may already have started the next join or disconnected. The ready
    // notice is sent only if the client is still idle on the service.
    if (c.state == RoomClient::State::ConnectedToMaster) c.Notify([](IRoomListener& l) { l.OnConnectedToMaster(); });
}

}  // namespace net
