/*
 * Keeps rooms of members for connected clients: it checks each message against the sender's room,
 * changes the room and passes the news to its active members. ReceiveFrame decodes, ReceiveDecoded
 * charges the rate, and Handle picks a handler, which answers through Send, Broadcast, SendError
 * or Refuse. A connection points to its room and an active member points back to its connection,
 * so joining, rejoining and detaching must update both sides. Closing is deferred: ScheduleClose
 * queues an id, and ProcessClosing takes the connection down once no handler is using it. Tick
 * ends what has run out of time.
 */
#include "net/server/RoomServer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "net/JsonWriter.h"
#include "net/Protocol.h"
#include "net/server/SecureRandom.h"

namespace net {
namespace {

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A member's user id goes to that member itself, through `withUserId`, and to the others only in a
// room that publishes ids.
void WriteMember(JsonWriter& w, const ServerRoom& room, const ServerRoom::Member& m, bool withUserId) {
    w.BeginObject().Field("nr", m.number).Field("nick", m.nickname).Field("inactive", !m.IsActive());
    if (withUserId || room.publishUserId) w.Field("userId", m.userId);
    w.EndObject();
}

void WriteObject(JsonWriter& w, const ServerRoom::Object& o) {
    w.ObjectFields(o.view, o.owner, o.templateName, o.position, o.rotation);
}

// An empty value is written as null: in a change it stands for a removed key, in the answer to a
// failed comparison for a key the room does not hold.
void WriteProperty(JsonWriter& w, const std::string& key, const std::optional<NetValue>& value) {
    w.Key(key);
    if (value) w.Value(*value);
    else w.Null();
}

// What a property costs of a room's budget: its key and its value's text
// (numbers and flags at a flat eight bytes).
std::size_t PropertyBytes(const std::string& key, const NetValue& value) {
    // "map" set to "desert" costs 3 + 6 = 9 bytes; "round" set to a number costs 5 + 8 = 13.
    return key.size() + (value.IsString() ? value.AsString().size() : 8);
}

// 128 bits: out of reach of guessing at any rate the limits allow.
constexpr std::size_t SecretBytes = 16;

// The user id alone is not enough, as a room may publish it; the secret must match too. An empty
// secret claims nothing, which is how a plain join ends up with a new place.
ServerRoom::Member* FindPlace(ServerRoom& room, const std::string& userId, const std::string& secret) {
    if (secret.empty()) return nullptr;
    for (auto& [number, m] : room.members)
        if (m.userId == userId && SecureRandom::SameText(m.secret, secret)) return &m;
    return nullptr;
}

// Tells which codes count against the sender. Refuse asks this, SendError does not, so the same
// NotOwner code costs a strike from one and nothing from the other.
bool IsStrike(std::string_view code) {
    using E = Protocol::Errors;
    return code == E::Malformed || code == E::TooLarge || code == E::UnknownOp || code == E::BadField ||
           code == E::NotOwner;
}

}  // namespace

// An empty clock falls back to steady time, so changes to the system clock do not shift any
// time-to-live. `random` serves generated room names; secrets and anonymous ids come from
// SecureRandom.
RoomServer::RoomServer(Limits limits, Clock clock, Logger logger)
    : limits(limits),
      clock(clock ? std::move(clock) : Clock(SteadyMs)),
      logger(std::move(logger)),
      decoder(limits.maxFrameBytes),
      random(std::random_device{}()) {}

RoomServer::~RoomServer() = default;

void RoomServer::Log(std::string_view line) {
    if (logger) logger(line);
}

// Null for an id that is gone. Members keep pointers to these entries in `link`, so the container
// must not move its elements when others are added or removed.
RoomServer::Connection* RoomServer::Find(std::uint64_t id) {
    auto it = connections.find(id);
    return it == connections.end() ? nullptr : &it->second;
}

// The version is part of the key, so two client versions can each have a room "lobby" and never
// meet in it.
const ServerRoom* RoomServer::FindRoom(const std::string& version, const std::string& name) const {
    auto it = rooms.find(RoomKey(version, name));
    return it == rooms.end() ? nullptr : it->second.get();
}

// Finds or makes the address's entry. The reference holds only until the entry is erased, and a
// later call here may sweep idle entries, so use it before asking for another address.
RoomServer::AddressState& RoomServer::Address(const std::string& address, std::int64_t nowMs) {
    // Entries of addresses gone quiet are swept now and then rather than on
    // every close, so one that reconnects at once still finds its buckets.
    if (addresses.size() > 2 * connections.size() + 1024) {
        // With 100 connections the sweep starts above 2 * 100 + 1024 = 1224 entries. A bucket that
        // is not full still remembers recent use; dropping it early would hand the address a new
        // one.
        for (auto it = addresses.begin(); it != addresses.end();) {
            AddressState& a = it->second;
            bool idle = a.connections == 0 && a.rooms == 0 && a.newConnections.IsFull(nowMs) && a.failedRejoins.IsFull(nowMs);
            it = idle ? addresses.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = addresses.try_emplace(address);
    if (fresh) {
        it->second.newConnections = TokenBucket(limits.connectionRatePerAddress, limits.connectionBurstPerAddress, nowMs);
        it->second.failedRejoins = TokenBucket(limits.failedRejoinRatePerAddress, limits.failedRejoinBurstPerAddress, nowMs);
    }
    return it->second;
}

// Forgets the address once it has no connections, no rooms and two full buckets, when a new entry
// would say the same. References to the entry may be dead afterwards.
void RoomServer::ReleaseAddress(const std::string& address) {
    auto it = addresses.find(address);
    if (it == addresses.end()) return;
    AddressState& a = it->second;
    std::int64_t now = Now();
    if (a.connections == 0 && a.rooms == 0 && a.newConnections.IsFull(now) && a.failedRejoins.IsFull(now)) addresses.erase(it);
}

// Makes no entry of its own: the open connection `c` is counted in one. The result of TryTake does
// not matter here, as HandleJoin asks CanTake before the next claim.
void RoomServer::CountFailedRejoin(const Connection& c, std::int64_t nowMs) {
    auto it = addresses.find(c.info.remoteAddress);
    if (it != addresses.end()) it->second.failedRejoins.TryTake(1, nowMs);
}

// Returns the new id, or 0 when refused. No connection may have the id 0, since Broadcast reads it
// as "leave nobody out" and a member without a link stores it. The peer is kept as a bare pointer
// and must outlive its entry.
std::uint64_t RoomServer::OpenConnection(IFramePeer& peer, const ConnectionInfo& info) {
    // Says bye and closes the peer directly, because a refused connection has no entry that
    // ProcessClosing could work on.
    auto refuse = [&](std::string_view cause, std::string_view why) {
        ++metrics.connectionsRefused;
        metrics.CountDisconnect(cause);
        peer.SendFrame(std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Bye, [&](JsonWriter& w) {
            w.Field("cause", cause).Field("message", why);
        })));
        peer.CloseConnection(cause);
        Log("connection refused from " + info.remoteAddress + ": " + std::string(cause));
        return std::uint64_t{0};
    };
    // Comes before the address lookup, so a full or stopping service neither makes address entries
    // nor takes tokens.
    if (shuttingDown || connections.size() >= limits.maxConnections)
        return refuse(Protocol::Causes::ServerFull, "the service has no room for more connections");
    std::int64_t now = Now();
    AddressState& address = Address(info.remoteAddress, now);
    if (!address.newConnections.TryTake(1, now)) {
        std::uint64_t refused = refuse(Protocol::Causes::TooManyConnections, "too many new connections from this address; try again shortly");
        ReleaseAddress(info.remoteAddress);
        return refused;
    }
    ++address.connections;
    std::uint64_t id = nextConnectionId++;
    Connection& c = connections[id];
    c.id = id;
    c.peer = &peer;
    c.info = info;
    c.openedAt = now;
    c.bucket = TokenBucket(limits.messageRate, limits.messageBurst, c.openedAt);
    // Counts connections without a hello, so Tick and HasTimersDue can skip the scan when it is
    // zero. It must fall exactly once per connection: at the hello, or in CloseConnectionEntry
    // when none came.
    ++ungreeted;
    ++metrics.connectionsOpened;
    metrics.connectionsCurrent = connections.size();
    Log("conn " + std::to_string(id) + " open from " + info.remoteAddress + " over " + info.transportName);
    return id;
}

void RoomServer::ConnectionClosed(std::uint64_t connectionId) { ConnectionEnded(connectionId, "closedByClient"); }

void RoomServer::ConnectionFailed(std::uint64_t connectionId, std::string_view cause) {
    ConnectionEnded(connectionId, cause);
}

// For links that have ended on the peer's side, so the peer is not told to close. An id already
// taken down by ProcessClosing is ignored.
void RoomServer::ConnectionEnded(std::uint64_t connectionId, std::string_view cause) {
    Connection* c = Find(connectionId);
    if (!c) return;
    // Must come before the entry is erased, or the member's `link` would point to freed memory.
    // The place is kept, so the client can come back with its secret.
    DetachFromRoom(*c, true);
    if (cause == "closedByClient") Log("conn " + std::to_string(connectionId) + " closed by the client");
    else Log("conn " + std::to_string(connectionId) + " closed for breaking the link protocol: " + std::string(cause));
    metrics.CountDisconnect(cause);
    CloseConnectionEntry(connectionId);
    // The news of the departure may have pushed other members over their outbound bound, and those
    // closes are waiting in the queue.
    ProcessClosing();
}

// Takes the connection out of the table and the address counts. It does not touch the room, so
// DetachFromRoom has to run first.
void RoomServer::CloseConnectionEntry(std::uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    if (!it->second.greeted) --ungreeted;
    // Moved out because the entry that owns the string is erased before the address is released.
    std::string address = std::move(it->second.info.remoteAddress);
    connections.erase(it);
    if (auto a = addresses.find(address); a != addresses.end() && a->second.connections > 0) --a->second.connections;
    ReleaseAddress(address);
    ++metrics.connectionsClosed;
    metrics.connectionsCurrent = connections.size();
}

// The frame was never decoded, so there are no messages to handle and no token is taken; the
// strike from Refuse is what bounds repetition.
void RoomServer::ReceiveOversizedFrame(std::uint64_t connectionId, std::size_t size) {
    Connection* c = Find(connectionId);
    if (!c) return;
    ++metrics.framesIn;
    Refuse(*c, Protocol::Errors::TooLarge,
           "frame of " + std::to_string(size) + " bytes is over the limit of " + std::to_string(limits.maxFrameBytes));
    ProcessClosing();
}

void RoomServer::ReceiveFrame(std::uint64_t connectionId, std::string_view frame) {
    ReceiveDecoded(connectionId, decoder.Decode(frame), frame.size());
}

// Takes a frame decoded earlier and charges, refuses or handles its parts. Failures are answered
// before the good messages of the same frame.
void RoomServer::ReceiveDecoded(std::uint64_t connectionId, ClientMessageDecoder::Result result, std::size_t frameBytes) {
    Connection* c = Find(connectionId);
    if (!c) return;
    ++metrics.framesIn;
    metrics.bytesIn += frameBytes;
    std::int64_t now = Now();
    // One token per frame, and one more for every further message of a batch.
    if (!c->bucket.TryTake(1, now)) {
        DropForRate(*c, 1, now);
        ProcessClosing();
        return;
    }
    // Past drops are forgiven only when the bucket has filled up again, that is, after the sender
    // has held back for a while; a short pause is not enough.
    if (c->floodDrops > 0 && c->bucket.IsFull(now)) c->floodDrops = 0;

    for (const auto& failure : result.failures) {
        Refuse(*c, failure.code, failure.message, failure.op);
        if (!Find(connectionId)) break;
    }
    // A batch of five costs 1 + 4 tokens. If the 4 cannot be had, the first message is still
    // handled, being paid for by the frame's own token, and 4 drops are counted.
    std::size_t extra = result.messages.size() > 1 ? result.messages.size() - 1 : 0;
    if (extra > 0 && !c->bucket.TryTake(static_cast<double>(extra), now)) {
        DropForRate(*c, static_cast<int>(extra), now);
        result.messages.resize(1);
    }
    for (ClientMessage& m : result.messages) {
        // A close scheduled by an earlier message of the batch ends the batch.
        if (std::any_of(closing.begin(), closing.end(), [&](const auto& e) { return e.first == connectionId; })) break;
        ++metrics.messagesIn;
        Handle(*c, m);
    }
    // Done last because closing erases connections, and `c` must stay valid through the loop
    // above.
    ProcessClosing();
}

// Relays a single State, Rpc or Event message without touching the shared lists or metrics. True
// means it was sent on; false means nothing was, and the caller has to pass the same result to
// ReceiveDecoded, which counts it and gives any error. Nothing here guards the sender's bucket or
// `floodDrops`, so frames of one connection must not be relayed by two threads at once.
bool RoomServer::RelayShared(std::uint64_t connectionId, const ClientMessageDecoder::Result& result, std::size_t frameBytes,
                             RelayCounts& counts) {
    using Op = ClientMessage::Op;
    // Only what reads the rooms and writes nothing shared but the sender's
    // own bucket; whatever the handlers would refuse goes to them for its error.
    if (shuttingDown || !result.failures.empty() || result.messages.size() != 1) return false;
    const ClientMessage& m = result.messages.front();
    if (m.op != Op::State && m.op != Op::Rpc && m.op != Op::Event) return false;
    auto it = connections.find(connectionId);
    if (it == connections.end()) return false;
    Connection& c = it->second;
    if (!c.greeted || !c.room) return false;
    if (std::any_of(closing.begin(), closing.end(), [&](const auto& e) { return e.first == connectionId; })) return false;
    if (CheckRelay(c, m) != RelayRefusal::None) return false;
    std::int64_t now = Now();
    // Taken after the other checks, so a message passed back for its error has not already paid
    // here.
    if (!c.bucket.TryTake(1, now)) return false;
    if (c.floodDrops > 0 && c.bucket.IsFull(now)) c.floodDrops = 0;
    ++counts.framesIn;
    counts.bytesIn += frameBytes;
    ++counts.messagesIn;
    Frame frame = RelayedFrame(c, m);
    for (auto& [number, member] : c.room->members) {
        if (!member.IsActive() || member.connection == c.id) continue;
        // Goes to the peer directly: Send would write the shared metrics and the lists of
        // connections to close. Slow receivers are noted in `counts.slow` for CloseSlow instead.
        IFramePeer* peer = member.link->peer;
        peer->SendFrame(frame);
        ++counts.messagesOut;
        if (peer->PendingBytes() > limits.maxOutboundBytes) counts.slow.push_back(member.connection);
    }
    return true;
}

// Lends the tokens that the message rate would have given over the unread time. At a rate of 50 a
// second, 200 ms lends 50 * 200 / 1000 = 10 tokens until 200 ms from now. Zero or negative time
// lends nothing.
void RoomServer::AllowUnread(std::uint64_t connectionId, std::int64_t unreadMs) {
    auto it = connections.find(connectionId);
    if (it == connections.end() || unreadMs <= 0) return;
    std::int64_t now = Now();
    it->second.bucket.Lend(limits.messageRate * static_cast<double>(unreadMs) / 1000.0, now, now + unreadMs);
}

// Adds what RelayShared gathered to the shared metrics. Relaxed order is enough, as each counter
// stands alone and orders no other data.
void RoomServer::PublishCounts(RelayCounts& counts) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (counts.framesIn) metrics.framesIn.fetch_add(counts.framesIn, relaxed);
    if (counts.bytesIn) metrics.bytesIn.fetch_add(counts.bytesIn, relaxed);
    if (counts.messagesIn) metrics.messagesIn.fetch_add(counts.messagesIn, relaxed);
    if (counts.messagesOut) metrics.messagesOut.fetch_add(counts.messagesOut, relaxed);
    // Back to zero, so publishing the same object again adds nothing twice. `counts.slow` is left
    // for its own handling.
    counts.framesIn = counts.bytesIn = counts.messagesIn = counts.messagesOut = 0;
}

// Looks at the pending bytes again, since a peer may have caught up or gone since it was noted.
// Repeated ids do no harm, because ScheduleClose keeps one entry for each.
void RoomServer::CloseSlow(std::vector<std::uint64_t>& ids) {
    for (std::uint64_t id : ids)
        if (Connection* c = Find(id); c && c->peer->PendingBytes() > limits.maxOutboundBytes) ScheduleClose(*c, Protocol::Causes::TooSlow);
    ids.clear();
    ProcessClosing();
}

// With a floodLimit of 100, the 101st drop schedules the close. Drops add up over frames until
// ReceiveDecoded or RelayShared finds the bucket full again.
void RoomServer::DropForRate(Connection& c, int count, std::int64_t now) {
    c.floodDrops += count;
    metrics.CountError(Protocol::Errors::RateLimited);
    if (c.floodDrops > limits.floodLimit) {
        ScheduleClose(c, Protocol::Causes::Flood);
    } else if (now - c.lastRateErrorAt >= 1000) {
        // One error a second at most, so a flood is not answered by a flood.
        c.lastRateErrorAt = now;
        Send(c, JsonWriter::Message(Protocol::Op::Error, [&](JsonWriter& w) {
            w.Field("code", Protocol::Errors::RateLimited).Field("message", "over the message rate; messages are dropped");
        }));
    }
}

// Sorts messages by what they need: hello and ping work at any time, the first switch needs a
// hello, the second a room. A new operation belongs in the group whose conditions its handler
// relies on.
void RoomServer::Handle(Connection& c, ClientMessage& m) {
    using Op = ClientMessage::Op;
    if (m.op == Op::Hello) return HandleHello(c, m);
    // Echoes the client's own time beside the service's, so the client can work out the round trip
    // without remembering what it sent.
    if (m.op == Op::Ping) {
        Send(c, JsonWriter::Message(Protocol::Op::Pong, [&](JsonWriter& w) { w.Field("t", m.clientTime).Field("time", Now()); }));
        return;
    }
    if (!c.greeted) return Refuse(c, Protocol::Errors::NotReady, "say hello first");
    switch (m.op) {
    case Op::Rooms: return HandleRooms(c);
    case Op::JoinRandom: return HandleJoinRandom(c);
    case Op::Create: return HandleCreate(c, m);
    case Op::Join: return HandleJoin(c, m, false);
    case Op::Rejoin: return HandleJoin(c, m, true);
    default: break;
    }
    // The handlers below follow c.room without a check, so none of them may be reached past this
    // line without a room. It is answered by SendError and costs no strike.
    if (!c.room) return SendError(c, Protocol::Errors::NotInRoom, "not in a room");
    switch (m.op) {
    case Op::Leave: return HandleLeave(c, m.inactive);
    case Op::SetRoom: return HandleSetRoom(c, m);
    case Op::Rpc: return HandleRpc(c, m);
    case Op::Instantiate: return HandleInstantiate(c, m);
    case Op::Destroy: return HandleDestroy(c, m);
    case Op::State: return HandleState(c, m);
    case Op::SetProps: return HandleSetProps(c, m);
    case Op::Event: return HandleEvent(c, m);
    default: break;
    }
}

// Fixes the version, nickname and user id that later joins copy into the member. A second hello is
// refused, so these cannot change while the connection is in a room.
void RoomServer::HandleHello(Connection& c, ClientMessage& m) {
    if (c.greeted) return Refuse(c, Protocol::Errors::BadField, "already greeted", Protocol::Op::Hello);
    if (m.protocol != Protocol::Version) {
        Send(c, JsonWriter::Message(Protocol::Op::Bye, [&](JsonWriter& w) {
            w.Field("cause", Protocol::Causes::VersionMismatch)
                .Field("message", "this service speaks protocol " + std::to_string(Protocol::Version));
        }));
        // The connection stays ungreeted, so CloseConnectionEntry is what lowers the count for it.
        return ScheduleClose(c, Protocol::Causes::VersionMismatch);
    }
    c.greeted = true;
    --ungreeted;
    c.version = m.version;
    c.nickname = m.nickname;
    c.userId = m.userId;
    // Without a user id the member cannot come back; it still gets one, and
    // one nobody can guess, as rooms may publish user ids.
    if (c.userId.empty()) c.userId = "anonymous-" + SecureRandom::Hex(SecretBytes);
    Log("conn " + std::to_string(c.id) + " hello version '" + c.version + "' nickname '" + c.nickname + "'");
    Send(c, JsonWriter::Message(Protocol::Op::Welcome, [&](JsonWriter& w) {
        w.Field("protocol", Protocol::Version)
            .Field("time", Now())
            .Field("userId", c.userId)
            .Field("maxFrame", static_cast<std::int64_t>(limits.maxFrameBytes));
    }));
}

// Lists at most 100 visible rooms of the client's own version, full and closed ones included. The
// 101st match ends the loop before anything is written for it.
void RoomServer::HandleRooms(Connection& c) {
    constexpr int MaxListed = 100;
    Send(c, JsonWriter::Message(Protocol::Op::RoomList, [&](JsonWriter& w) {
        w.Key("rooms").BeginArray();
        int listed = 0;
        for (const auto& [key, room] : rooms) {
            if (room->version != c.version || !room->visible) continue;
            if (++listed > MaxListed) break;
            w.BeginObject()
                .Field("name", room->name)
                .Field("members", static_cast<int>(room->members.size()))
                .Field("maxMembers", room->maxMembers)
                .Field("open", room->open)
                .EndObject();
        }
        w.EndArray();
    }));
}

// Twelve hex digits, not a secret and not sure to be unused; HandleCreate draws again while the
// name is taken in that version.
std::string RoomServer::GenerateName() {
    static const char* digits = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 12; ++i) name.push_back(digits[random() % 16]);
    return name;
}

// Every refusal comes before the room is built or a count is raised, so a failed create leaves
// nothing to undo.
void RoomServer::HandleCreate(Connection& c, ClientMessage& m) {
    auto fail = [&](std::string_view why) { SendError(c, Protocol::Errors::CreateFailed, why, Protocol::Op::Create); };
    if (c.room) return fail("already in a room");
    if (rooms.size() >= limits.maxRooms) return fail("the service has no room for more rooms");
    if (c.roomsCreated >= limits.maxRoomsPerConnection) return fail("this connection keeps as many rooms alive as it may");
    // Counted per address as well, because a connection's own count starts at zero after a
    // reconnect while the rooms it made live on.
    AddressState& address = Address(c.info.remoteAddress, Now());
    if (address.rooms >= limits.maxRoomsPerAddress) return fail("this address keeps as many rooms alive as it may");
    if (m.props.size() > limits.maxRoomProperties) return fail("too many room properties");
    std::size_t propertyBytes = 0;
    // A property without a value has nothing to remove in a new room, so it costs no bytes and is
    // not stored. It still counts towards the number checked above.
    for (const auto& [k, v] : m.props)
        if (v) propertyBytes += PropertyBytes(k, *v);
    if (propertyBytes > limits.maxRoomPropertyBytes) return fail("the room properties are over " + std::to_string(limits.maxRoomPropertyBytes) + " bytes");
    std::string name = m.name;
    if (name.empty()) {
        do name = GenerateName();
        while (rooms.count(RoomKey(c.version, name)));
    }
    std::string key = RoomKey(c.version, name);
    if (rooms.count(key)) return fail("a room of that name exists");
    auto room = std::make_unique<ServerRoom>();
    room->version = c.version;
    room->name = name;
    room->sequence = nextRoomSequence++;
    // Zero or less asks for the service's limit. With a limit of 20, a request for 50 gives 20 and
    // a request for 4 gives 4.
    room->maxMembers = m.maxMembers <= 0 ? limits.maxMembersPerRoom : std::min(m.maxMembers, limits.maxMembersPerRoom);
    room->memberTtlMs = std::min(m.memberTtlMs, limits.maxMemberTtlMs);
    room->emptyTtlMs = std::min(m.emptyTtlMs, limits.maxEmptyRoomTtlMs);
    room->visible = m.visible.value_or(true);
    room->open = m.open.value_or(true);
    room->publishUserId = m.publishUserId;
    room->lonelyTtlMs = limits.lonelyRoomTtlMs;
    // DeleteRoom uses the creator's id and address to give back the two counts raised below; one
    // that is not given back would use up the limit for good.
    room->creator = c.id;
    room->creatorAddress = c.info.remoteAddress;
    ++c.roomsCreated;
    ++address.rooms;
    for (auto& [k, v] : m.props)
        if (v) room->properties[k] = *v;
    // Taken before the pointer moves into the map. The room itself stays where it is, so this
    // reference and the pointers held by connections remain valid.
    ServerRoom& ref = *room;
    rooms.emplace(key, std::move(room));
    ++metrics.roomsCreated;
    metrics.roomsCurrent = rooms.size();
    Log("conn " + std::to_string(c.id) + " created room '" + name + "'");
    AddMember(c, ref);
}

// Finds the room, clears out what has expired, then tries the client's old place before a new one.
// The old place comes ahead of the open and full checks, so a returning member gets in where a
// newcomer would not. `rejoinOnly` stops short of making a new member.
void RoomServer::HandleJoin(Connection& c, ClientMessage& m, bool rejoinOnly) {
    auto fail = [&](std::string_view why) {
        SendError(c, Protocol::Errors::JoinFailed, why, rejoinOnly ? Protocol::Op::Rejoin : Protocol::Op::Join);
    };
    if (c.room) return fail("already in a room");
    std::int64_t now = Now();
    // A claim on a place is what a guesser makes; a plain join takes a new
    // place and is not limited here.
    bool claim = rejoinOnly || !m.secret.empty();
    if (claim) {
        // Only asks whether a token is left; it is taken when the claim fails, so successful
        // rejoins cost nothing.
        auto a = addresses.find(c.info.remoteAddress);
        if (a != addresses.end() && !a->second.failedRejoins.CanTake(1, now))
            return fail("too many failed rejoins from this address; try again in a few seconds");
    }
    auto refuseClaim = [&](std::string_view why) {
        if (claim) CountFailedRejoin(c, now);
        fail(why);
    };
    auto it = rooms.find(RoomKey(c.version, m.name));
    if (it == rooms.end()) return refuseClaim("no room of that name");
    ServerRoom& room = *it->second;
    // Timers are also checked here, so the answer does not depend on when
    // Tick() last ran.
    if (CloseRoomIfDone(room)) return refuseClaim("no room of that name");
    // Numbers are gathered first because RemoveMember erases from the map this loop walks.
    std::vector<int> ranOut;
    for (const auto& [number, member] : room.members)
        if (room.PlaceRanOut(member, now)) ranOut.push_back(number);
    // True means the room was deleted with its last member, so `room` must not be touched again.
    for (int number : ranOut)
        if (RemoveMember(room, number)) return refuseClaim("no room of that name");
    if (ServerRoom::Member* member = FindPlace(room, c.userId, m.secret)) return Reactivate(c, room, *member);
    // A client that lost its secret joins as a new member; its old place
    // runs out as any other.
    if (rejoinOnly) return refuseClaim("no place in that room for this user id and secret (its time-to-live may have run out)");
    // Reached by a plain join whose secret matched no place. It pays like a failed rejoin, then
    // goes on as a newcomer, so trying secrets through Join is limited as well.
    if (claim) CountFailedRejoin(c, now);
    if (!room.open) return fail("the room is closed");
    if (!room.HasFreePlace()) return fail("the room is full");
    AddMember(c, room);
}

// Picks the room with the lowest sequence, so older rooms fill up before newer ones. Rooms whose
// empty time has run out are passed over, not deleted, as that would upset the loop.
void RoomServer::HandleJoinRandom(Connection& c) {
    if (c.room) return SendError(c, Protocol::Errors::RandomJoinFailed, "already in a room", Protocol::Op::JoinRandom);
    std::int64_t now = Now();
    ServerRoom* best = nullptr;
    for (auto& [key, room] : rooms) {
        if (room->EmptyTimeRanOut(now) || room->version != c.version || !room->open || !room->visible || !room->HasFreePlace()) continue;
        // A second join here would give the same user two places; going back to the old one takes
        // a Join or Rejoin with the secret.
        if (room->FindByUserId(c.userId)) continue;
        if (!best || room->sequence < best->sequence) best = room.get();
    }
    if (!best) return SendError(c, Protocol::Errors::RandomJoinFailed, "no open room with a free place", Protocol::Op::JoinRandom);
    AddMember(c, *best);
}

// Expects a connection without a room, and a room that has passed its caller's checks. The links
// on both sides and the master are set before anything is sent, so the messages describe the
// finished state.
void RoomServer::AddMember(Connection& c, ServerRoom& room) {
    ServerRoom::Member member;
    // Numbers go up and are not handed out again in the room. HandleInstantiate derives the owner
    // from the view, so a reused number would inherit a departed member's range.
    member.number = room.nextNumber++;
    member.nickname = c.nickname;
    member.userId = c.userId;
    member.secret = SecureRandom::Hex(SecretBytes);
    member.connection = c.id;
    member.link = &c;
    room.members[member.number] = member;
    room.emptySince = -1;
    c.room = &room;
    c.member = member.number;
    ++metrics.membersCurrent;
    bool newMaster = false;
    // The first member of a room becomes master without an announcement, as its Joined message
    // says so. Taking over from one who is gone or inactive is announced to the others.
    if (room.master == 0 || !room.members.count(room.master) || !room.members[room.master].IsActive()) {
        newMaster = room.master != 0;
        room.master = member.number;
    }
    Log("conn " + std::to_string(c.id) + " joined room '" + room.name + "' as #" + std::to_string(member.number));
    SendJoined(c, room, false);
    std::string joinedText = JsonWriter::Message(Protocol::Op::MemberJoined, [&](JsonWriter& w) {
        w.Key("member");
        WriteMember(w, room, room.members[member.number], false);
    });
    Broadcast(room, std::make_shared<const std::string>(std::move(joinedText)), c.id);
    if (newMaster)
        Broadcast(room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Master, [&](JsonWriter& w) { w.Field("nr", room.master); })), c.id);
}

// Gives a kept place to a new connection. Number, secret and objects stay as they were; the
// nickname is taken from the new hello.
void RoomServer::Reactivate(Connection& c, ServerRoom& room, ServerRoom::Member& member) {
    if (member.IsActive()) {
        // The same member over a new link: the old link is presumed dead.
        if (Connection* old = Find(member.connection)) {
            // Cleared before the close is scheduled: DetachFromRoom then finds no room on the old
            // connection, and closing it cannot mark the member inactive again.
            old->room = nullptr;
            old->member = 0;
            Send(*old, JsonWriter::Message(Protocol::Op::Bye, [&](JsonWriter& w) {
                w.Field("cause", Protocol::Causes::Replaced).Field("message", "the member rejoined over another connection");
            }));
            ScheduleClose(*old, Protocol::Causes::Replaced);
        }
    } else {
        // DetachFromRoom lowered this when the place went inactive. In the branch above the member
        // was counted all along.
        ++metrics.membersCurrent;
    }
    // Has to be read before the link is set below, or the others would never hear of the return.
    bool wasInactive = !member.IsActive();
    member.connection = c.id;
    member.link = &c;
    member.nickname = c.nickname;
    c.room = &room;
    c.member = member.number;
    room.emptySince = -1;
    bool newMaster = false;
    // A master who comes back to its own role falls through without news. One who finds the named
    // master gone or inactive takes over.
    if (room.master == 0 || !room.members.count(room.master) || !room.members[room.master].IsActive()) {
        newMaster = room.master != member.number;
        room.master = member.number;
    }
    Log("conn " + std::to_string(c.id) + " rejoined room '" + room.name + "' as #" + std::to_string(member.number));
    SendJoined(c, room, true);
    if (wasInactive)
        Broadcast(room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::MemberActive, [&](JsonWriter& w) { w.Field("nr", member.number); })), c.id);
    if (newMaster)
        Broadcast(room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Master, [&](JsonWriter& w) { w.Field("nr", room.master); })), c.id);
}

// Sends the whole room in one message, ahead of the news the others get, so the client has a full
// picture before any later change reaches it. Needs c.room and c.member already set, since it
// reads the secret by that number.
void RoomServer::SendJoined(Connection& c, ServerRoom& room, bool rejoined) {
    Send(c, JsonWriter::Message(Protocol::Op::Joined, [&](JsonWriter& w) {
        w.Field("self", c.member).Field("master", room.master).Field("rejoined", rejoined).Field("time", Now());
        // Only this member ever sees its secret.
        w.Field("secret", room.members[c.member].secret);
        w.Key("room").BeginObject()
            .Field("name", room.name)
            .Field("maxMembers", room.maxMembers)
            .Field("memberTtl", room.memberTtlMs)
            .Field("emptyTtl", room.emptyTtlMs)
            .Field("visible", room.visible)
            .Field("open", room.open)
            .Field("publishUserId", room.publishUserId)
            .EndObject();
        w.Key("members").BeginArray();
        for (const auto& [number, m] : room.members) WriteMember(w, room, m, number == c.member);
        w.EndArray();
        w.Key("objects").BeginArray();
        for (const auto& [view, o] : room.objects) {
            w.BeginObject();
            WriteObject(w, o);
            w.EndObject();
        }
        w.EndArray();
        w.Key("props").BeginObject();
        for (const auto& [k, v] : room.properties) w.Key(k).Value(v);
        w.EndObject();
    }));
}

// `inactive` asks to keep the place, which DetachFromRoom grants only if the room has a member
// time-to-live. Left is sent either way, and the room may be deleted by then, so nothing here uses
// it.
void RoomServer::HandleLeave(Connection& c, bool inactive) {
    DetachFromRoom(c, inactive);
    Send(c, JsonWriter::Message(Protocol::Op::Left, [](JsonWriter&) {}));
}

void RoomServer::DetachFromRoom(Connection& c, bool keepPlace) {
    ServerRoom* room = c.room;
    if (!room) return;
    int number = c.member;
    // Cleared first, because RemoveMember below may delete the room and leave this pointer
    // dangling.
    c.room = nullptr;
    c.member = 0;
    auto it = room->members.find(number);
    // A place that now belongs to another connection is left alone.
    if (it == room->members.end() || it->second.connection != c.id) return;
    // Without a time-to-live there is nothing to wait for, so the place goes at once, even when it
    // was to be kept.
    if (!keepPlace || room->MemberTtl() <= 0) {
        Log("conn " + std::to_string(c.id) + " left room '" + room->name + "' for good");
        RemoveMember(*room, number);
        return;
    }
    ServerRoom::Member& member = it->second;
    // From here on the member counts as inactive and Broadcast passes it by. Its objects stay in
    // the room until RemoveMember takes the place away.
    member.connection = 0;
    member.link = nullptr;
    member.inactiveSince = Now();
    --metrics.membersCurrent;
    Log("conn " + std::to_string(c.id) + " left room '" + room->name + "', place kept");
    Broadcast(*room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::MemberInactive, [&](JsonWriter& w) { w.Field("nr", number); })), 0);
    if (room->master == number) ChooseMaster(*room);
}

// Returns true when the room itself was deleted along with its last member; the caller's reference
// is then dead. False covers both an unknown number and a room that lives on.
bool RoomServer::RemoveMember(ServerRoom& room, int number) {
    auto it = room.members.find(number);
    if (it == room.members.end()) return false;
    // An inactive member was already taken off this count when it detached.
    if (it->second.IsActive()) --metrics.membersCurrent;
    room.members.erase(it);
    // Its objects go with it; every client removes them on "memberLeft".
    for (auto o = room.objects.begin(); o != room.objects.end();) {
        if (o->second.owner == number) o = room.objects.erase(o);
        else ++o;
    }
    Broadcast(room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::MemberLeft, [&](JsonWriter& w) { w.Field("nr", number); })), 0);
    // Runs after the erase, so the leaver cannot be chosen again. When nobody active is left,
    // `master` keeps a number that may no longer exist, which is why AddMember and Reactivate
    // check for it.
    if (room.master == number) ChooseMaster(room);
    if (room.members.empty()) {
        // The empty time starts when the last place is gone, not when the last link drops;
        // inactive members still hold the room.
        room.emptySince = Now();
        return CloseRoomIfDone(room);
    }
    return false;
}

// Takes the first active member in the order `members` keeps them and tells everyone. If that is
// the present master, nothing is sent.
void RoomServer::ChooseMaster(ServerRoom& room) {
    int chosen = 0;
    for (const auto& [number, m] : room.members)
        if (m.IsActive()) {
            chosen = number;
            break;
        }
    // With nobody active the old master stays named until someone comes back.
    if (chosen == 0 || chosen == room.master) return;
    room.master = chosen;
    Broadcast(room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Master, [&](JsonWriter& w) { w.Field("nr", chosen); })), 0);
}

// True means `room` has been destroyed, so callers have to return or skip it at once.
bool RoomServer::CloseRoomIfDone(ServerRoom& room) {
    if (!room.EmptyTimeRanOut(Now())) return false;
    DeleteRoom(room);
    return true;
}

// Gives back the creator's counts and erases the room. Connections are not detached here: the
// callers get to it by way of an empty room, so none should still point to it.
void RoomServer::DeleteRoom(ServerRoom& room) {
    Log("room '" + room.name + "' closed");
    // The creator may have disconnected long ago. Connection ids only go up, so Find then gives
    // null and does not hit a stranger.
    if (Connection* maker = Find(room.creator); maker && maker->roomsCreated > 0) --maker->roomsCreated;
    if (auto a = addresses.find(room.creatorAddress); a != addresses.end() && a->second.rooms > 0) {
        --a->second.rooms;
        ReleaseAddress(room.creatorAddress);
    }
    // Comes after the last use of `room`, which dies with its entry. The key is a separate string
    // built before the erase.
    rooms.erase(RoomKey(room.version, room.name));
    ++metrics.roomsClosed;
    metrics.roomsCurrent = rooms.size();
}

void RoomServer::HandleSetRoom(Connection& c, ClientMessage& m) {
    ServerRoom& room = *c.room;
    // Who may join is the host's call; the master may have just changed, so
    // a late change is refused, not punished.
    if (room.master != c.member)
        return SendError(c, Protocol::Errors::NotOwner, "only the master client opens, closes, shows or hides the room", Protocol::Op::SetRoom);
    // A field the message left out keeps its value, but the news carries both, so receivers need
    // not merge.
    if (m.visible) room.visible = *m.visible;
    if (m.open) room.open = *m.open;
    Broadcast(room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Room, [&](JsonWriter& w) {
        w.Field("visible", room.visible).Field("open", room.open);
    })), c.id);
}

// The one place that decides who may relay, shared by RelayShared and the handlers so that both
// give the same verdict. State needs the master for a scene view and the owner for an object. Rpc
// needs only a view that exists, whoever owns it, and Event needs nothing. c.room must be set.
RoomServer::RelayRefusal RoomServer::CheckRelay(const Connection& c, const ClientMessage& m) const {
    const ServerRoom& room = *c.room;
    bool scene = Protocol::IsSceneView(m.view);
    if (m.op == ClientMessage::Op::State) {
        if (scene) return room.master == c.member ? RelayRefusal::None : RelayRefusal::NotMaster;
        auto it = room.objects.find(static_cast<int>(m.view));
        if (it == room.objects.end()) return RelayRefusal::UnknownView;
        return it->second.owner == c.member ? RelayRefusal::None : RelayRefusal::NotOwner;
    }
    if (m.op == ClientMessage::Op::Rpc && !scene && !room.objects.count(static_cast<int>(m.view))) return RelayRefusal::UnknownView;
    return RelayRefusal::None;
}

// Builds the text once; every receiver is then sent the same shared frame.
RoomServer::Frame RoomServer::RelayedFrame(const Connection& c, const ClientMessage& m) {
    switch (m.op) {
    case ClientMessage::Op::State: return JsonWriter::RelayedState(c.member, m.view, m.values);
    case ClientMessage::Op::Rpc: return JsonWriter::RelayedCall(c.member, m.view, m.name, m.values);
    default: return JsonWriter::RelayedEvent(c.member, m.name, m.values);
    }
}

void RoomServer::HandleRpc(Connection& c, ClientMessage& m) {
    // For a call, CheckRelay gives None or UnknownView and no other refusal, so one comparison is
    // enough.
    if (CheckRelay(c, m) == RelayRefusal::UnknownView)
        return SendError(c, Protocol::Errors::UnknownView, "no view " + std::to_string(m.view) + " in this room", Protocol::Op::Rpc);
    Broadcast(*c.room, RelayedFrame(c, m), c.id);
}

void RoomServer::HandleInstantiate(Connection& c, ClientMessage& m) {
    ServerRoom& room = *c.room;
    // Each member makes views in the range belonging to its number, so two clients can pick ids at
    // the same moment without clashing.
    if (Protocol::IsSceneView(m.view) || Protocol::OwnerOfView(m.view) != c.member)
        return Refuse(c, Protocol::Errors::NotOwner, "view " + std::to_string(m.view) + " is not in this member's range", Protocol::Op::Instantiate);
    if (room.objects.count(static_cast<int>(m.view)))
        return Refuse(c, Protocol::Errors::BadField, "view " + std::to_string(m.view) + " exists", Protocol::Op::Instantiate);
    // A full room is not the sender's mistake, so this costs no strike, unlike the two refusals
    // above.
    if (room.objects.size() >= limits.maxObjectsPerRoom)
        return SendError(c, Protocol::Errors::Limit, "the room holds as many objects as it may", Protocol::Op::Instantiate);
    ServerRoom::Object object;
    object.view = static_cast<int>(m.view);
    object.owner = c.member;
    object.templateName = m.name;
    std::copy(std::begin(m.position), std::end(m.position), object.position);
    std::copy(std::begin(m.rotation), std::end(m.rotation), object.rotation);
    // Written before the object is moved into the room, while its template name is still here.
    std::string text = JsonWriter::Message(Protocol::Op::Instantiate, [&](JsonWriter& w) { WriteObject(w, object); });
    room.objects[object.view] = std::move(object);
    Broadcast(room, std::make_shared<const std::string>(std::move(text)), c.id);
}

// An unknown view costs no strike, since the object may have gone while the message was on its
// way. Destroying another member's object does.
void RoomServer::HandleDestroy(Connection& c, ClientMessage& m) {
    ServerRoom& room = *c.room;
    auto it = room.objects.find(static_cast<int>(m.view));
    if (it == room.objects.end())
        return SendError(c, Protocol::Errors::UnknownView, "no object " + std::to_string(m.view) + " in this room", Protocol::Op::Destroy);
    if (it->second.owner != c.member)
        return Refuse(c, Protocol::Errors::NotOwner, "only the owner destroys object " + std::to_string(m.view), Protocol::Op::Destroy);
    room.objects.erase(it);
    Broadcast(room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Destroyed, [&](JsonWriter& w) { w.Field("view", m.view); })), c.id);
}

// Turns each refusal into its error; only writing another member's object costs a strike. The
// values are relayed and not stored, so a later joiner gets the position and rotation the object
// was created with.
void RoomServer::HandleState(Connection& c, ClientMessage& m) {
    switch (CheckRelay(c, m)) {
    case RelayRefusal::None: break;
    case RelayRefusal::NotMaster:
        // The master may have just changed: a late write is dropped, not punished.
        return SendError(c, Protocol::Errors::NotOwner, "only the master client writes scene view " + std::to_string(m.view), Protocol::Op::State);
    case RelayRefusal::UnknownView:
        return SendError(c, Protocol::Errors::UnknownView, "no object " + std::to_string(m.view) + " in this room", Protocol::Op::State);
    case RelayRefusal::NotOwner:
        return Refuse(c, Protocol::Errors::NotOwner, "only the owner writes the state of object " + std::to_string(m.view), Protocol::Op::State);
    }
    Broadcast(*c.room, RelayedFrame(c, m), c.id);
}

// Applies all the changes or none: the expected values are compared first, then the budget of the
// result is checked, and only then is the room written.
void RoomServer::HandleSetProps(Connection& c, ClientMessage& m) {
    ServerRoom& room = *c.room;
    bool matches = true;
    for (const auto& [key, expected] : m.expect) {
        auto it = room.properties.find(key);
        // An expectation without a value demands that the key be absent; this lets a client set a
        // property only if nobody has yet.
        bool ok = expected ? (it != room.properties.end() && it->second == *expected) : it == room.properties.end();
        if (!ok) {
            matches = false;
            break;
        }
    }
    if (matches) {
        // Works out the totals as they would be afterwards. In a room of 40 bytes, changing "map"
        // from "desert" to "ice" gives 40 - 9 + 6 = 37 bytes and leaves the count as it was; a
        // removal only subtracts.
        std::size_t count = room.properties.size(), bytes = 0;
        for (const auto& [key, value] : room.properties) bytes += PropertyBytes(key, value);
        for (const auto& [key, value] : m.props) {
            auto it = room.properties.find(key);
            if (it != room.properties.end()) {
                --count;
                bytes -= PropertyBytes(key, it->second);
            }
            if (value) {
                ++count;
                bytes += PropertyBytes(key, *value);
            }
        }
        if (count > limits.maxRoomProperties)
            return SendError(c, Protocol::Errors::Limit, "the room holds as many properties as it may", Protocol::Op::SetProps);
        if (bytes > limits.maxRoomPropertyBytes)
            return SendError(c, Protocol::Errors::Limit, "the room's properties would be over " + std::to_string(limits.maxRoomPropertyBytes) + " bytes", Protocol::Op::SetProps);
    }
    if (!matches) {
        // The sender applied its change already: tell it what the room holds.
        metrics.CountError(Protocol::Errors::CasFailed);
        Send(c, JsonWriter::Message(Protocol::Op::Error, [&](JsonWriter& w) {
            w.Field("code", Protocol::Errors::CasFailed).Field("message", "an expected property differs").Field("request", Protocol::Op::SetProps);
            w.Key("props").BeginObject();
            // Reads what the room holds now; a missing key gives an empty value, which is written
            // as null so the client knows to drop it.
            auto current = [&](const std::string& key) {
                auto it = room.properties.find(key);
                return it == room.properties.end() ? std::optional<NetValue>() : std::optional<NetValue>(it->second);
            };
            for (const auto& [key, v] : m.props) WriteProperty(w, key, current(key));
            for (const auto& [key, v] : m.expect) WriteProperty(w, key, current(key));
            w.EndObject();
        }));
        return;
    }
    // No check may follow from here on, as a refusal halfway would leave the room partly changed
    // and its members untold.
    for (const auto& [key, value] : m.props) {
        if (value) room.properties[key] = *value;
        else room.properties.erase(key);
    }
    // Everyone, the sender included, applies changes in the service's order.
    Broadcast(room, std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Props, [&](JsonWriter& w) {
        w.Field("from", c.member).Key("props").BeginObject();
        for (const auto& [key, value] : m.props) WriteProperty(w, key, value);
        w.EndObject();
    })), 0);
}

void RoomServer::HandleEvent(Connection& c, ClientMessage& m) {
    Broadcast(*c.room, RelayedFrame(c, m), c.id);
}

// Sends the frame and then looks at the peer's backlog, so the frame that crosses the bound is
// still queued. It never closes anything itself, so callers can go on using `c`, and Broadcast can
// go on with its loop.
void RoomServer::Send(Connection& c, Frame frame) {
    ++metrics.messagesOut;
    c.peer->SendFrame(std::move(frame));
    if (c.peer->PendingBytes() <= limits.maxOutboundBytes) return;
    if (!boundAfterWrites) return ScheduleClose(c, Protocol::Causes::TooSlow);
    // With `boundAfterWrites` the verdict is left for later: the id is listed once, guarded by the
    // flag, and TakeOverBound collects it.
    if (!c.overBound) {
        c.overBound = true;
        overBound.push_back(c.id);
    }
}

// Appends the listed ids that still exist to `into` and clears their flags, so a connection that
// goes over again is listed again. The bound itself is not checked here.
void RoomServer::TakeOverBound(std::vector<std::uint64_t>& into) {
    for (std::uint64_t id : overBound)
        if (Connection* c = Find(id)) {
            c->overBound = false;
            into.push_back(id);
        }
    overBound.clear();
}

// An `except` of 0 matches no active member, so the news goes to all of them. Relays name the
// sender there; property changes do not.
void RoomServer::Broadcast(ServerRoom& room, const Frame& frame, std::uint64_t except) {
    // While shutting down every member is leaving: nobody needs the news.
    if (shuttingDown) return;
    for (auto& [number, member] : room.members) {
        if (!member.IsActive() || member.connection == except) continue;
        Send(*member.link, frame);
    }
}

// Reports an error without a strike, for what a well-behaved client can run into through bad
// timing or a full room. `op`, when given, tells the client which request failed.
void RoomServer::SendError(Connection& c, std::string_view code, std::string_view message, std::string_view op) {
    metrics.CountError(code);
    Send(c, JsonWriter::Message(Protocol::Op::Error, [&](JsonWriter& w) {
        w.Field("code", code).Field("message", message);
        if (!op.empty()) w.Field("request", op);
    }));
}

// SendError plus a strike for codes that point to a broken client, and for talking before hello.
// Strikes are not forgiven: with maxStrikes at 10, the tenth closes the connection however long it
// took.
void RoomServer::Refuse(Connection& c, std::string_view code, std::string_view message, std::string_view op) {
    SendError(c, code, message, op);
    if (!IsStrike(code) && code != Protocol::Errors::NotReady) return;
    if (++c.strikes >= limits.maxStrikes) {
        Send(c, JsonWriter::Message(Protocol::Op::Bye, [&](JsonWriter& w) {
            w.Field("cause", Protocol::Causes::ProtocolViolation).Field("message", "too many refused messages");
        }));
        ScheduleClose(c, Protocol::Causes::ProtocolViolation);
    }
}

// The first cause wins, so a later overflow does not replace the reason already given. Only
// queues; an entry point has to reach ProcessClosing for the close to happen.
void RoomServer::ScheduleClose(Connection& c, std::string_view cause) {
    for (const auto& entry : closing)
        if (entry.first == c.id) return;
    closing.emplace_back(c.id, std::string(cause));
}

void RoomServer::ProcessClosing() {
    // Closing one connection can make others overflow; keep going until calm.
    while (!closing.empty()) {
        // Copied out and erased before the work starts, because DetachFromRoom below can add new
        // entries to `closing` and invalidate references into it.
        std::uint64_t id = closing.front().first;
        std::string cause = closing.front().second;
        closing.erase(closing.begin());
        Connection* c = Find(id);
        if (!c) continue;
        // A peer that is too slow gets no bye, which would only add to a backlog it is not
        // reading.
        if (cause == Protocol::Causes::Flood || cause == Protocol::Causes::TooSlow) {
            // The others said their bye on the spot; these causes say it here.
            if (cause != Protocol::Causes::TooSlow)
                c->peer->SendFrame(std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Bye, [&](JsonWriter& w) {
                    w.Field("cause", cause).Field("message", "repeatedly over the message rate");
                })));
        }
        // Even a connection closed by the service keeps its place for the time-to-live, if the
        // room has one.
        DetachFromRoom(*c, true);
        Log("conn " + std::to_string(id) + " closed by the service: " + cause);
        metrics.CountDisconnect(cause);
        // Saved because `c` dies with its entry. The peer is closed last, when its id is already
        // unknown here, so a close reported back by the peer finds nothing and does nothing.
        IFramePeer* peer = c->peer;
        CloseConnectionEntry(id);
        peer->CloseConnection(cause);
    }
}

// Tells, without changing anything, whether Tick would find work. The conditions mirror those in
// Tick, so a timer added there has to be added here as well.
bool RoomServer::HasTimersDue() const {
    if (!closing.empty()) return true;
    std::int64_t now = Now();
    if (ungreeted > 0)
        for (const auto& [id, c] : connections)
            if (HelloOverdue(c, now)) return true;
    for (const auto& [key, room] : rooms) {
        if (room->EmptyTimeRanOut(now)) return true;
        for (const auto& [number, m] : room->members)
            if (room->PlaceRanOut(m, now)) return true;
    }
    return false;
}

// Ends overdue handshakes, expired places and rooms left empty too long, all measured against one
// reading of the clock.
void RoomServer::Tick() {
    std::int64_t now = Now();
    // Send and ScheduleClose erase no connection, so the iterator stays valid; the removal waits
    // for ProcessClosing at the end.
    for (auto it = connections.begin(); ungreeted > 0 && it != connections.end(); ++it)
        if (Connection& c = it->second; HelloOverdue(c, now)) {
            Send(c, JsonWriter::Message(Protocol::Op::Bye, [&](JsonWriter& w) {
                w.Field("cause", Protocol::Causes::HandshakeTimeout).Field("message", "no hello in time");
            }));
            ScheduleClose(c, Protocol::Causes::HandshakeTimeout);
        }
    // Pointers are gathered first because a room may be deleted on the way, which would break a
    // loop over `rooms`. Deleting one room does not touch the others, so the remaining pointers
    // hold.
    std::vector<ServerRoom*> all;
    all.reserve(rooms.size());
    for (auto& [key, room] : rooms) all.push_back(room.get());
    for (ServerRoom* room : all) {
        std::vector<int> expired;
        for (const auto& [number, m] : room->members)
            if (room->PlaceRanOut(m, now)) expired.push_back(number);
        bool deleted = false;
        for (int number : expired) {
            Log("room '" + room->name + "': #" + std::to_string(number) + " time-to-live ran out");
            // The room went with its last member: stop, and skip the check below, which would read
            // freed memory.
            if ((deleted = RemoveMember(*room, number))) break;
        }
        if (!deleted) CloseRoomIfDone(*room);
    }
    ProcessClosing();
}

void RoomServer::Shutdown(std::string_view cause) {
    // Set first, so OpenConnection refuses newcomers and Broadcast keeps quiet while the members
    // detach one after another.
    shuttingDown = true;
    for (auto& [id, c] : connections) {
        c.peer->SendFrame(std::make_shared<const std::string>(JsonWriter::Message(Protocol::Op::Bye, [&](JsonWriter& w) {
            w.Field("cause", cause).Field("message", "the service is shutting down");
        })));
        // A connection already waiting to be closed keeps its earlier cause. The loop only queues,
        // as erasing here would invalidate the iteration.
        ScheduleClose(c, cause);
    }
    ProcessClosing();
}

}  // namespace net
