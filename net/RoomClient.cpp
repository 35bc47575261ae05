/*
 * Runs one member's session with the room service over a transport made by a factory. Service is
 * the engine: it delivers an owed disconnect notice, drives the transport, sends the hello, hands
 * arrived frames to HandleFrame, then pings and exchanges view state. Requests check the session
 * state, send one message and return without waiting. Calls that change objects, properties or
 * views act on the local copy at once and tell listeners, so the caller sees its own change before
 * the service answers.
 */
#include "net/RoomClient.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "net/JsonWriter.h"
#include "net/Protocol.h"
#include "net/TextRules.h"

namespace net {
namespace {

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr std::int64_t PingIntervalMs = 5000;

void WriteProperties(JsonWriter& w, const PropertyMap& props) {
    w.BeginObject();
    for (const auto& [key, value] : props) {
        w.Key(key);
        // An empty text value stands for "absent" on the wire as null.
        if (value.IsString() && value.AsString().empty()) w.Null();
        else w.Value(value);
    }
    w.EndObject();
}

}  // namespace

// Inactive members stay in the map with their number, so its size may exceed this count.
int RoomClient::Room::ActiveMemberCount() const {
    int count = 0;
    for (const auto& [number, member] : members)
        if (!member.inactive) ++count;
    return count;
}

// Without a clock given, steady time is used, which does not jump when the system's clock is set.
RoomClient::RoomClient(TransportFactory factory, Clock clock)
    : factory(std::move(factory)), clock(clock ? std::move(clock) : Clock(SteadyMs)) {}

RoomClient::~RoomClient() {
    if (transport) transport->Close();
}

void RoomClient::Diagnose(std::string_view line) const {
    if (diagnostics) diagnostics(line);
}

// Null and repeated registrations are ignored, so a listener hears each notice once.
void RoomClient::AddListener(IRoomListener* listener) {
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void RoomClient::RemoveListener(IRoomListener* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it == listeners.end()) return;
    // During a notice the list is being walked: blank the entry, compact later.
    if (notifyDepth > 0) *it = nullptr;
    else listeners.erase(it);
}

// Erasing shifts the entries, so this must not run while a notice is walking the list.
void RoomClient::CompactListeners() {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
}

void RoomClient::SetNickname(std::string name) {
    nickname = TextRules::CleanName(name, Protocol::MaxNicknameLength);
}

void RoomClient::SetUserId(std::string id) {
    userId = TextRules::CleanName(id, Protocol::MaxUserIdLength);
    hasAuthValues = true;
}

// The secret is kept with its room, because JoinRoom and RejoinRoom send it only for that name.
// Setting one also names the room for ReconnectAndRejoin; clearing it leaves lastRoomName alone.
void RoomClient::SetRejoinSecret(std::string roomName, std::string secret) {
    if (secret.empty()) {
        rejoinSecret.clear();
        secretRoom.clear();
        return;
    }
    rejoinSecret = std::move(secret);
    secretRoom = std::move(roomName);
    lastRoomName = secretRoom;
}

// True means an attempt began, not that it succeeded: a failure, even an immediate one, is told
// through OnDisconnected.
bool RoomClient::Connect(std::string versionText) {
    if (state != State::Disconnected) return false;
    version = std::move(versionText);
    rejoinOnWelcome = false;
    BeginSession();
    return true;
}

// Needs a room name from an earlier stay or from SetRejoinSecret, and sends the version text of
// the last Connect again.
bool RoomClient::ReconnectAndRejoin() {
    if (state != State::Disconnected || lastRoomName.empty()) return false;
    rejoinOnWelcome = true;
    BeginSession();
    return true;
}

// Resets what belongs to one session before opening the next. A disconnect notice still owed for
// the previous session is dropped, so that it cannot be taken for the end of this one.
void RoomClient::BeginSession() {
    if (transport) transport->Close();
    transport = factory ? factory() : nullptr;
    lastCause = DisconnectCause::Value::None;
    byeCause = DisconnectCause::Value::None;
    pendingDisconnectNotice = false;
    welcomed = false;
    helloSentAt = 0;
    state = State::Connecting;
    if (!transport) {
        EnterDisconnected(DisconnectCause::Value::ConnectFailed);
        return;
    }
    transport->Connect();
}

void RoomClient::Disconnect() {
    if (state == State::Disconnected) return;
    if (transport) transport->Close();
    state = State::Disconnected;
    lastCause = DisconnectCause::Value::DisconnectByClient;
    // Delivered from Service(): the caller may be inside a notice.
    pendingDisconnectNotice = true;
}

// The state is set before the notice, so a listener may call Connect or ReconnectAndRejoin from
// OnDisconnected. Whether the client was in a room has to be read before that.
void RoomClient::EnterDisconnected(DisconnectCause::Value cause) {
    bool wasInRoom = state == State::Joined || state == State::Leaving;
    state = State::Disconnected;
    lastCause = cause;
    if (wasInRoom) Diagnose("left the room with the connection; its objects are kept for a rejoin");
    Notify([&](IRoomListener& l) { l.OnDisconnected(cause); });
}

// The result of Send is not passed on, so a request that returns true was handed over, not
// confirmed.
void RoomClient::SendFrame(std::string frame) {
    if (transport) transport->Send(std::move(frame));
}

void RoomClient::Service() {
    // The flag is cleared first, and a listener that reconnects inside the notice has its new
    // session served in this same call.
    if (pendingDisconnectNotice) {
        pendingDisconnectNotice = false;
        Notify([&](IRoomListener& l) { l.OnDisconnected(DisconnectCause::Value::DisconnectByClient); });
    }
    if (transport && state != State::Disconnected) {
        transport->Service();
        if (state == State::Connecting && transport->GetState() == ITransport::State::Open && !welcomed &&
            helloSentAt == 0) {
            // The state is still Connecting after the transport opens, so a non-zero time here
            // keeps the next pass from sending a second hello.
            helloSentAt = Now();
            SendFrame(JsonWriter::Message(Protocol::Op::Hello, [&](JsonWriter& w) {
                w.Field("protocol", Protocol::Version)
                    .Field("version", version)
                    .Field("nickname", nickname)
                    .Field("userId", userId)
                    .Field("auth", "none");
            }));
        }
        // State and transport are tested again for each frame, since handling one may end the
        // session. Waiting frames are read before the closed state is acted on, so the service's
        // last messages still count.
        std::string frame;
        while (transport && state != State::Disconnected && transport->Receive(frame)) HandleFrame(frame);
        if (transport && state != State::Disconnected && transport->GetState() == ITransport::State::Closed)
            HandleTransportClosed();
    }
    // Pings start once the client is past Connecting, in a room or not; state exchange needs a
    // joined room.
    if (state != State::Disconnected && state != State::Connecting) {
        std::int64_t now = Now();
        if (now >= nextPingAt) {
            nextPingAt = now + PingIntervalMs;
            SendFrame(JsonWriter::Message(Protocol::Op::Ping, [&](JsonWriter& w) { w.Field("t", now); }));
        }
        if (state == State::Joined) RunStateExchange(now);
    }
    // Sent on each call, even while disconnected.
    Notify([](IRoomListener& l) { l.OnUpdate(); });
}

// A cause already held in byeCause wins over what the transport reports. Without one the close
// kind decides, and a lost link counts as ConnectionLost only after the welcome; before it, the
// attempt simply failed.
void RoomClient::HandleTransportClosed() {
    helloSentAt = 0;
    DisconnectCause::Value cause = byeCause;
    if (cause == DisconnectCause::Value::None) {
        switch (transport->GetCloseKind()) {
        case ITransport::CloseKind::ConnectFailed: cause = DisconnectCause::Value::ConnectFailed; break;
        case ITransport::CloseKind::ByClient: cause = DisconnectCause::Value::DisconnectByClient; break;
        case ITransport::CloseKind::ByPeer: cause = DisconnectCause::Value::ServerClosed; break;
        default: cause = welcomed ? DisconnectCause::Value::ConnectionLost : DisconnectCause::Value::ConnectFailed;
        }
    }
    // Read before EnterDisconnected, whose listeners may start a session and replace the
    // transport.
    if (!transport->CloseDetail().empty()) Diagnose("connection closed: " + transport->CloseDetail());
    EnterDisconnected(cause);
}

// Moving to Joining before the answer makes a second join, create or rejoin request return false
// while this one is under way.
bool RoomClient::JoinRandomRoom() {
    if (state != State::ConnectedToMaster) return false;
    state = State::Joining;
    SendFrame(JsonWriter::Message(Protocol::Op::JoinRandom));
    return true;
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
    if (state != State::ConnectedToMaster) return false;
    state = State::Joining;
    SendFrame(JsonWriter::Message(Protocol::Op::Create, [&](JsonWriter& w) {
        w.Field("name", name).Key("options").BeginObject();
        w.Field("maxMembers", options.maxMembers)
            .Field("memberTtl", options.memberTtlMs)
            .Field("emptyTtl", options.emptyRoomTtlMs)
            .Field("visible", options.visible)
            .Field("open", options.open)
            .Field("publishUserId", options.publishUserId);
        w.EndObject();
        if (!options.properties.empty()) {
            w.Key("props");
            WriteProperties(w, options.properties);
        }
    }));
    return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
    if (state != State::ConnectedToMaster) return false;
    state = State::Joining;
    SendFrame(JsonWriter::Message(Protocol::Op::Join, [&](JsonWriter& w) {
        w.Field("name", name);
        // A place kept in that room is taken back rather than a second one made.
        if (name == secretRoom && !rejoinSecret.empty()) w.Field("secret", rejoinSecret);
    }));
    return true;
}

// Sends the same fields as JoinRoom under another operation name, with the secret again only for
// the room it belongs to.
bool RoomClient::RejoinRoom(const std::string& name) {
    if (state != State::ConnectedToMaster) return false;
    state = State::Joining;
    SendFrame(JsonWriter::Message(Protocol::Op::Rejoin, [&](JsonWriter& w) {
        w.Field("name", name);
        if (name == secretRoom && !rejoinSecret.empty()) w.Field("secret", rejoinSecret);
    }));
    return true;
}

bool RoomClient::LeaveRoom(bool becomeInactive) {
    if (state != State::Joined) return false;
    // Leaving stops the state exchange at once, while frames and pings go on until the answer.
    state = State::Leaving;
    // A place given up for good cannot be taken back.
    if (!becomeInactive) SetRejoinSecret({}, {});
    SendFrame(JsonWriter::Message(Protocol::Op::Leave, [&](JsonWriter& w) { w.Field("inactive", becomeInactive); }));
    return true;
}

bool RoomClient::RequestRoomList() {
    if (!IsConnected()) return false;
    SendFrame(JsonWriter::Message(Protocol::Op::Rooms));
    return true;
}

// The local copy changes before the service answers, and the message names only the field that was
// set, so the room's other settings are not touched by it.
bool RoomClient::SetRoomVisible(bool visible) {
    if (!IsMasterClient()) return false;
    room.visible = visible;
    SendFrame(JsonWriter::Message(Protocol::Op::SetRoom, [&](JsonWriter& w) { w.Field("visible", visible); }));
    return true;
}

bool RoomClient::SetRoomOpen(bool open) {
    if (!IsMasterClient()) return false;
    room.open = open;
    SendFrame(JsonWriter::Message(Protocol::Op::SetRoom, [&](JsonWriter& w) { w.Field("open", open); }));
    return true;
}

// The pointer leads into the member map, so it should not be kept across changes of the room's
// members.
const RoomMember* RoomClient::FindMember(int number) const {
    if (!InRoom()) return nullptr;
    auto it = room.members.find(number);
    return it == room.members.end() ? nullptr : &it->second;
}

// Ids are localNumber * 1000 + index, with the index running from 1 to 999 and then starting over.
// Member 3 at index 999 gets 3999, and the next index is 999 % 999 + 1 = 1. Ids still in use are
// skipped; 0 means a whole round found none free.
int RoomClient::NextViewId() {
    for (int tries = 1; tries < Protocol::ViewsPerMember; ++tries) {
        int index = nextObjectIndex;
        nextObjectIndex = nextObjectIndex % (Protocol::ViewsPerMember - 1) + 1;
        int id = localNumber * Protocol::ViewsPerMember + index;
        if (!objects.count(id)) return id;
    }
    return 0;
}

// The object exists here as soon as this returns, without waiting for the service. The message
// gives the owner as 0, which leaves that field out. Returns 0 when not in a room or out of ids.
int RoomClient::Instantiate(const std::string& templateName, NetVector3 position, NetQuaternion rotation) {
    if (!InRoom()) return 0;
    int viewId = NextViewId();
    if (viewId == 0) {
        Diagnose("Instantiate: no free view id left for this member");
        return 0;
    }
    NetObject object{viewId, localNumber, templateName, position, rotation};
    objects[viewId] = object;
    SendFrame(JsonWriter::Message(Protocol::Op::Instantiate, [&](JsonWriter& w) {
        const double pos[3] = {position.x, position.y, position.z};
        const double rot[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
        w.ObjectFields(viewId, 0, templateName, pos, rot);
    }));
    // Listeners get the local copy, which stays valid even if one of them destroys the object
    // during the notice.
    Notify([&](IRoomListener& l) { l.OnInstantiate(object); });
    return viewId;
}

bool RoomClient::Destroy(int viewId) {
    if (!InRoom()) return false;
    auto it = objects.find(viewId);
    if (it == objects.end() || it->second.owner != localNumber) {
        Diagnose("Destroy: view " + std::to_string(viewId) + " is not an object of this member");
        return false;
    }
    // Copied before the erase, so listeners still receive its data although FindObject no longer
    // finds it.
    NetObject object = it->second;
    objects.erase(it);
    SendFrame(JsonWriter::Message(Protocol::Op::Destroy, [&](JsonWriter& w) { w.Field("view", viewId); }));
    Notify([&](IRoomListener& l) { l.OnDestroy(object); });
    return true;
}

const NetObject* RoomClient::FindObject(int viewId) const {
    auto it = objects.find(viewId);
    return it == objects.end() ? nullptr : &it->second;
}

void RoomClient::ClearRoomObjects() {
    // Swapping first leaves the map empty during the notices, so a listener that looks up or
    // changes objects does not disturb this walk.
    std::map<int, NetObject> gone;
    gone.swap(objects);
    for (const auto& entry : gone) Notify([&](IRoomListener& l) { l.OnDestroy(entry.second); });
    roomOfObjects.clear();
}

// A second registration for the same id replaces the first. The pointer is used later by Rpc and
// RunStateExchange, so the view must be unregistered before it is destroyed.
void RoomClient::RegisterView(int viewId, INetworkView* view, bool exchangeState) {
    if (!view) return;
    views[viewId] = ViewEntry{view, exchangeState};
}

void RoomClient::UnregisterView(int viewId) { views.erase(viewId); }

// Scene views are written by the master client, and other views by the owner of their object; an
// id with no known object has no writer here.
bool RoomClient::IsWriter(int viewId) const {
    if (!InRoom()) return false;
    if (Protocol::IsSceneView(viewId)) return IsMasterClient();
    auto it = objects.find(viewId);
    return it != objects.end() && it->second.owner == localNumber;
}

// The call is sent and then run on the local endpoint too, if one is registered. True means it was
// sent, even when no endpoint exists here.
bool RoomClient::Rpc(int viewId, const std::string& method, const NetValues& args) {
    if (!InRoom()) {
        Diagnose("RPC '" + method + "' not sent: not in a room");
        return false;
    }
    for (const NetValue& arg : args) {
        // AsInt gives 0 for a number beyond 32 bits, so 5000000000 compares unequal and is
        // refused, while a real 0 matches.
        bool fitsInt32 = arg.IsInt() && arg.AsInt64() == arg.AsInt(0);
        if (!arg.IsString() && !fitsInt32) {
            Diagnose("RPC '" + method + "' not sent: arguments are 32-bit integers and texts");
            return false;
        }
    }
    SendFrame(JsonWriter::Message(Protocol::Op::Rpc, [&](JsonWriter& w) {
        w.Field("view", viewId).Field("method", method).Key("args").Values(args);
    }));
    auto it = views.find(viewId);
    if (it != views.end()) it->second.view->OnRpc(localNumber, method, args);
    else Diagnose("RPC '" + method + "' for view " + std::to_string(viewId) + " that has no endpoint here");
    return true;
}

bool RoomClient::RaiseEvent(const std::string& name, const NetValues& args) {
    if (!InRoom()) return false;
    SendFrame(JsonWriter::Message(Protocol::Op::Event, [&](JsonWriter& w) { w.Field("name", name).Key("args").Values(args); }));
    // The service's relay is not awaited: local listeners get the event now, under this member's
    // own number.
    Notify([&](IRoomListener& l) { l.OnEvent(localNumber, name, args); });
    return true;
}

// A rate of 0 turns the state exchange off, and the upper limit keeps the period at 16 ms or more.
void RoomClient::SetSendRate(int perSecond) { sendRate = std::clamp(perSecond, 0, 60); }

void RoomClient::RunStateExchange(std::int64_t now) {
    if (sendRate <= 0 || now < nextStateAt) return;
    // At 20 per second the period is 50 ms. With a beat due at 1000 and served at 1010, the next
    // is max(1050, 1035) = 1050, so the rhythm holds. Served at 1200, it is max(1050, 1225) =
    // 1225, and the missed beats are skipped.
    std::int64_t period = 1000 / sendRate;
    // Keep the beat even when a frame came late, without sending a burst.
    nextStateAt = std::max(nextStateAt + period, now + period / 2);
    NetValues values;
    for (auto& item : views) {
        int viewId = item.first;
        ViewEntry& entry = item.second;
        if (!entry.exchangeState || !IsWriter(viewId)) continue;
        values.clear();
        entry.view->OnWriteState(values);
        // A view that writes nothing sends no message for this beat.
        if (values.empty()) continue;
        SendFrame(JsonWriter::Message(Protocol::Op::State, [&](JsonWriter& w) { w.Field("view", viewId).Key("values").Values(values); }));
    }
}

// Applies the change locally, then sends it with the expected values, which are not compared here.
// An empty text removes its key. Returns false outside a room or for an empty set.
bool RoomClient::SetRoomProperties(const PropertyMap& props, const PropertyMap& expected) {
    if (!InRoom() || props.empty()) return false;
    // Holds only real differences: setting a key to the value it already has, or removing an
    // absent one, is left out, and listeners hear nothing if no key changed.
    PropertyMap changed;
    for (const auto& [key, value] : props) {
        bool removes = value.IsString() && value.AsString().empty();
        auto it = room.properties.find(key);
        if (removes) {
            if (it != room.properties.end()) {
                room.properties.erase(it);
                changed[key] = value;
            }
        } else if (it == room.properties.end() || it->second != value) {
            room.properties[key] = value;
            changed[key] = value;
        }
    }
    // Every key sent is recorded, changed or not, because the message carries the whole set.
    // pendingKeys counts writes per key, so two calls naming the same key add 2, while
    // pendingWrites gets one entry per call in sending order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : props) {
        keys.push_back(key);
        ++pendingKeys[key];
    }
    pendingWrites.push_back(std::move(keys));
    SendFrame(JsonWriter::Message(Protocol::Op::SetProps, [&](JsonWriter& w) {
        w.Key("props");
        WriteProperties(w, props);
        if (!expected.empty()) {
            w.Key("expect");
            WriteProperties(w, expected);
        }
    }));
    if (!changed.empty()) Notify([&](IRoomListener& l) { l.OnRoomPropertiesUpdate(changed); });
    return true;
}

// Moves with the local clock between changes of clockOffset.
std::int64_t RoomClient::ServerTime() const { return Now() + clockOffset; }

}  // namespace net
