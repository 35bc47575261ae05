#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/IFrameServer.h"
#include "net/server/ClientMessage.h"
#include "net/server/ClientMessageDecoder.h"
#include "net/server/ServerMetrics.h"
#include "net/server/ServerRoom.h"
#include "net/server/RoomServerLimits.h"
#include "net/server/ServerConnection.h"
#include "net/server/TokenBucket.h"

namespace net {

// The room service's core: connections, rooms, members and the relay. It
// knows nothing of sockets: a transport feeds it frames through
// IFrameServer and it writes through IFramePeer. Not thread-safe on its
// own: the transport holds a lock around every call (a transport with
// several threads calls it from each of them, one at a time), and the clock
// is read on whichever thread is calling. The one exception is RelayShared
// (below), which several threads run at once under a shared hold of that
// lock; it calls IFramePeer::SendFrame and PendingBytes of receivers whose
// links live on other threads.
//
// Safety rules it enforces: the sender of every relayed message is stamped
// from the connection, never read from the message; only an object's owner
// writes its state or destroys it, only the master client writes a scene
// view's state or changes the room's visibility; a connection reaches only
// the room it is a member of; a place is taken back only with the secret
// its member was given, and guesses at it, new connections and the rooms
// kept alive are limited per address.
class RoomServer : public IFrameServer {
public:
    using Limits = RoomServerLimits;
    using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic
    using Logger = std::function<void(std::string_view)>;

    explicit RoomServer(Limits limits = {}, Clock clock = {}, Logger logger = {});
    ~RoomServer() override;

    std::uint64_t OpenConnection(IFramePeer& peer, const ConnectionInfo& info) override;
    void ReceiveFrame(std::uint64_t connectionId, std::string_view frame) override;
    void ReceiveOversizedFrame(std::uint64_t connectionId, std::size_t size) override;
    void ConnectionClosed(std::uint64_t connectionId) override;
    void ConnectionFailed(std::uint64_t connectionId, std::string_view cause) override;
    // ReceiveFrame in two halves: decoding needs no state of the server, so
    // a transport with several threads decodes on its own thread and hands
    // over the result (with the frame's size) under its lock.
    const ClientMessageDecoder& Decoder() const { return decoder; }
    void ReceiveDecoded(std::uint64_t connectionId, ClientMessageDecoder::Result result, std::size_t frameBytes);

    // The relay's hot path, for a transport with several threads: a frame
    // that is one state, call or event of a member in good standing is
    // relayed at once; anything else (refusals, errors, floods, every other
    // operation) returns false having changed nothing, and goes to
    // ReceiveDecoded. Several threads may run it at the same time, for
    // different connections, while no other call is running. What it
    // counts goes to `counts`; receivers whose outbound queue went over the
    // bound are listed there for CloseSlow.
    struct RelayCounts {
        std::uint64_t framesIn = 0, bytesIn = 0, messagesIn = 0, messagesOut = 0;
        std::vector<std::uint64_t> slow;  // connection ids
    };
    bool RelayShared(std::uint64_t connectionId, const ClientMessageDecoder::Result& result, std::size_t frameBytes,
                     RelayCounts& counts);
    // The transport could not read the connection for `unreadMs` (by this
    // server's clock): its thread was held up, so what the client sent
    // meanwhile arrives at once. The message rate lends it what that time
    // earned, on top of the burst, for about as long again, so a client
    // that kept to the rate is not taken for a flood. May be called under
    // the shared hold, as RelayShared, for the caller's own connection.
    void AllowUnread(std::uint64_t connectionId, std::int64_t unreadMs);
    // Adds the counts to the metrics (any thread, no lock needed).
    void PublishCounts(RelayCounts& counts);
    // Closes the listed connections that are still over the outbound bound.
    void CloseSlow(std::vector<std::uint64_t>& ids);
    // For a transport that writes a round's frames only after the call that
    // queued them returns: a connection that went over the outbound bound is
    // then not closed at once but listed, and TakeOverBound hands the list
    // to the transport, which looks again (CloseSlow) once it has written.
    // Off, the default, such a connection is closed at once, as a transport
    // whose queue is what the client has not yet taken needs.
    void CheckBoundAfterWrites(bool on) { boundAfterWrites = on; }
    void TakeOverBound(std::vector<std::uint64_t>& into);

    // Runs the timers: handshake timeouts, members whose time-to-live ran
    // out, empty rooms. Call a few times a second.
    void Tick();
    // Whether Tick() has anything to do; it only reads, so a transport with
    // several threads asks under its shared lock and takes the whole lock
    // only when the answer is yes.
    bool HasTimersDue() const;
    // Says goodbye with the cause to every connection and closes them all.
    void Shutdown(std::string_view cause);

    std::int64_t Now() const { return clock(); }
    const Limits& GetLimits() const { return limits; }
    ServerMetrics& Metrics() { return metrics; }
    std::size_t ConnectionCount() const { return connections.size(); }
    std::size_t RoomCount() const { return rooms.size(); }
    std::size_t AddressCount() const { return addresses.size(); }
    const ServerRoom* FindRoom(const std::string& version, const std::string& name) const;
    // For checks from outside (tests, the fuzz target): every room, and the
    // room a connection is a member of (null outside one) with its number.
    template <class F>
    void ForEachRoom(F&& visit) const {
        for (const auto& [key, room] : rooms) visit(*room);
    }
    const ServerRoom* RoomOf(std::uint64_t connectionId, int& member) const {
        auto it = connections.find(connectionId);
        member = it == connections.end() ? 0 : it->second.member;
        return it == connections.end() ? nullptr : it->second.room;
    }

private:
    using Connection = ServerConnection;
    using Frame = IFramePeer::Frame;

    void DropForRate(Connection& c, int count, std::int64_t now);
    void Handle(Connection& c, ClientMessage& m);
    void HandleHello(Connection& c, ClientMessage& m);
    void HandleCreate(Connection& c, ClientMessage& m);
    void HandleJoin(Connection& c, ClientMessage& m, bool rejoinOnly);
    void HandleJoinRandom(Connection& c);
    void HandleLeave(Connection& c, bool inactive);
    void HandleRooms(Connection& c);
    void HandleSetRoom(Connection& c, ClientMessage& m);
    void HandleRpc(Connection& c, ClientMessage& m);
    void HandleInstantiate(Connection& c, ClientMessage& m);
    void HandleDestroy(Connection& c, ClientMessage& m);
    void HandleState(Connection& c, ClientMessage& m);
    void HandleSetProps(Connection& c, ClientMessage& m);
    void HandleEvent(Connection& c, ClientMessage& m);

    // What the relay of a state or call checks; the handlers turn a refusal
    // into their error, the shared path hands the message to them.
    enum class RelayRefusal { None, NotMaster, UnknownView, NotOwner };
    RelayRefusal CheckRelay(const Connection& c, const ClientMessage& m) const;
    static Frame RelayedFrame(const Connection& c, const ClientMessage& m);
    bool HelloOverdue(const Connection& c, std::int64_t nowMs) const {
        return !c.greeted && nowMs - c.openedAt >= limits.helloTimeoutMs;
    }

    void AddMember(Connection& c, ServerRoom& room);
    void Reactivate(Connection& c, ServerRoom& room, ServerRoom::Member& member);
    void DetachFromRoom(Connection& c, bool keepPlace);
    // True when the room was closed with its last member (the room is gone).
    bool RemoveMember(ServerRoom& room, int number);
    void ChooseMaster(ServerRoom& room);
    bool CloseRoomIfDone(ServerRoom& room);
    void DeleteRoom(ServerRoom& room);
    void SendJoined(Connection& c, ServerRoom& room, bool rejoined);

    void Send(Connection& c, Frame frame);
    void Send(Connection& c, std::string text) { Send(c, std::make_shared<const std::string>(std::move(text))); }
    void Broadcast(ServerRoom& room, const Frame& frame, std::uint64_t except);
    void SendError(Connection& c, std::string_view code, std::string_view message, std::string_view op = {});
    void Refuse(Connection& c, std::string_view code, std::string_view message, std::string_view op = {});
    void ScheduleClose(Connection& c, std::string_view cause);
    void ProcessClosing();
    void ConnectionEnded(std::uint64_t connectionId, std::string_view cause);
    void Log(std::string_view line);
    Connection* Find(std::uint64_t id);

    // What the service keeps of one remote address, for its limits. An entry
    // goes when the address has nothing open and its buckets are full again.
    struct AddressState {
        std::size_t connections = 0;
        std::size_t rooms = 0;  // created from the address and still alive
        TokenBucket newConnections;
        TokenBucket failedRejoins;
    };
    AddressState& Address(const std::string& address, std::int64_t nowMs);
    void ReleaseAddress(const std::string& address);
    void CountFailedRejoin(const Connection& c, std::int64_t nowMs);
    void CloseConnectionEntry(std::uint64_t id);
    std::string GenerateName();
    static std::string RoomKey(const std::string& version, const std::string& name) { return version + '\n' + name; }

    Limits limits;
    Clock clock;
    Logger logger;
    ClientMessageDecoder decoder;
    ServerMetrics metrics;
    std::uint64_t nextConnectionId = 1;
    std::uint64_t nextRoomSequence = 1;
    std::unordered_map<std::uint64_t, Connection> connections;
    std::size_t ungreeted = 0;  // connections without a hello yet: the timers skip the rest
    std::map<std::string, std::unique_ptr<ServerRoom>> rooms;
    std::unordered_map<std::string, AddressState> addresses;
    std::vector<std::pair<std::uint64_t, std::string>> closing;
    bool boundAfterWrites = false;
    std::vector<std::uint64_t> overBound;  // connection ids, each once (ServerConnection::overBound)
    std::mt19937_64 random;
    bool shuttingDown = false;
};

}  // namespace net
