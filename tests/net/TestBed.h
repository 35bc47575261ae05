#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "net/IRoomListener.h"
#include "net/ITransport.h"
#include "net/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/server/ServerSettings.h"

namespace net {
class WebSocketServer;
}  // namespace net

namespace net::test {

// A socket service listening on a free loopback port (or the settings'
// port), served on a thread of its own until Stop() or the end of its scope.
// A service that cannot listen throws, which fails the test that wanted it.
class ServingThread {
public:
    explicit ServingThread(const ServerSettings& settings, RoomServer::Clock clock = {});
    ~ServingThread();
    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;

    WebSocketServer& Server() { return *server; }
    int Port() const;
    std::string Url() const;  // ws://127.0.0.1:PORT
    // Stops the service and waits for its thread; again, it does nothing.
    void Stop();

private:
    std::unique_ptr<WebSocketServer> server;
    std::thread thread;
};

// A TCP socket connected to the port on 127.0.0.1, or -1. Reads on it give
// up after ten seconds, so a reply that never comes fails a test instead of
// hanging it. `receiveBuffer`: a small one makes a reader that stops soon full.
int LoopbackSocket(int port, int receiveBuffer = 0);
// The same for a socket made earlier; connect()'s result.
int ConnectLoopback(int fd, int port);
// recv() on such a socket, again when a signal cut the wait short: with a
// receive timeout set, the kernel does not restart it by itself (a thread
// that owns an io_uring ring is woken that way when its completions run).
ssize_t RecvSome(int fd, char* buffer, std::size_t size);

// A room service under test, reached over one kind of link: in process
// (loopback) or over real sockets on a free loopback port, served by one
// socket thread or by several (members of a room then sit on different
// threads). Both share a
// clock the test moves by hand, so time-to-live rules are checked without
// waiting.
class TestBed {
public:
    enum class Kind { Loopback, Socket, SocketThreads };

    // `writes`: how the socket server writes (TestWritePath() unless named).
    explicit TestBed(Kind kind, RoomServer::Limits limits = {});
    TestBed(Kind kind, RoomServer::Limits limits, ServerSettings::IoUring writes);
    ~TestBed();

    Kind GetKind() const { return kind; }
    // Raw links send every frame on its own (batch false).
    std::unique_ptr<ITransport> MakeTransport(bool batch = true);
    RoomClient::Clock Clock() const {
        return [this] { return now.load(); };
    }
    void Advance(std::int64_t ms) { now += ms; }
    // Lets the service run its timers (and, over sockets, move bytes).
    void Pump();
    // Runs on the service's thread and waits for it.
    void OnServer(std::function<void(RoomServer&)> work);
    int Port() const;
    // The socket server's write path (WebSocketServer::WritePath()).
    std::string WritePath() const;

private:
    Kind kind;
    std::atomic<std::int64_t> now{1000000};
    std::unique_ptr<RoomServer> loopbackServer;
    std::unique_ptr<ServingThread> socket;
};

// Records every notice as a line of text, for assertions on order.
class Recorder : public IRoomListener, public INetworkView {
public:
    std::vector<std::string> lines;
    std::vector<std::string> rpcs;  // "from:method:args"
    std::vector<std::string> states;  // "from:view:values"
    std::vector<NetObject> created;
    std::vector<int> destroyed;
    DisconnectCause::Value cause = DisconnectCause::Value::None;

    bool Has(const std::string& line) const;
    int Count(const std::string& prefix) const;

    void OnConnectedToMaster() override { lines.push_back("ready"); }
    void OnJoinedRoom() override { lines.push_back("joined"); }
    void OnJoinRoomFailed(const std::string& m) override { lines.push_back("joinFailed"); }
    void OnJoinRandomFailed(const std::string& m) override { lines.push_back("randomFailed"); }
    void OnCreateRoomFailed(const std::string& m) override { lines.push_back("createFailed"); }
    void OnLeftRoom() override { lines.push_back("left"); }
    void OnDisconnected(DisconnectCause::Value c) override {
        cause = c;
        lines.push_back("disconnected " + std::string(DisconnectCause::Name(c)));
    }
    void OnMemberEnteredRoom(const RoomMember& m) override { lines.push_back("entered " + std::to_string(m.number)); }
    void OnMemberLeftRoom(const RoomMember& m) override { lines.push_back("gone " + std::to_string(m.number)); }
    void OnMemberActivityChanged(const RoomMember& m) override {
        lines.push_back((m.inactive ? "inactive " : "active ") + std::to_string(m.number));
    }
    void OnMasterClientSwitched(const RoomMember& m) override { lines.push_back("master " + std::to_string(m.number)); }
    void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override { lines.push_back("rooms " + std::to_string(rooms.size())); }
    void OnRoomPropertiesFailed(const PropertyMap&) override { lines.push_back("propsFailed"); }
    void OnEvent(int sender, const std::string& name, const NetValues& args) override {
        lines.push_back("event " + std::to_string(sender) + " " + name);
    }
    void OnInstantiate(const NetObject& o) override {
        created.push_back(o);
        lines.push_back("created " + std::to_string(o.viewId) + " " + o.templateName);
    }
    void OnDestroy(const NetObject& o) override {
        destroyed.push_back(o.viewId);
        lines.push_back("destroyed " + std::to_string(o.viewId));
    }
    void OnError(const std::string& code, const std::string&) override { lines.push_back("error " + code); }

    void OnRpc(int sender, const std::string& method, const NetValues& args) override;
    void OnReadState(int sender, const NetValues& values) override;
};

// One game client: a RoomClient with its recorder.
struct TestClient {
    TestClient(TestBed& bed, const std::string& nickname, const std::string& userId);
    // A client of a service outside any bed, over WebSocket to `url`, on the real clock.
    TestClient(const std::string& url, const std::string& userId);
    // Cuts the link as a network failure would.
    void Drop();
    ITransport* transport = nullptr;
    RoomClient client;
    Recorder recorder;
};

// A bare link that speaks raw frames, for inputs no client would send.
class RawLink {
public:
    explicit RawLink(TestBed& bed);
    // Waits (boundedly) for the link to open first.
    void Send(const std::string& frame);
    void Hello(const std::string& version, const std::string& userId, const std::string& nickname = "raw");
    // Services the link and returns every message that arrived (batches split).
    void Collect();
    bool Closed() const { return transport->GetState() == ITransport::State::Closed; }
    // The first collected message with this op (and code, for errors), or null.
    const nlohmann::json* Find(const std::string& op, const std::string& code = "") const;
    std::vector<nlohmann::json> messages;
    std::unique_ptr<ITransport> transport;
};

// Services clients and links and the bed until the condition holds; false
// when it never did within a generous number of rounds.
bool WaitUntil(TestBed& bed, std::vector<TestClient*> clients, const std::function<bool()>& condition,
               std::vector<RawLink*> links = {});
// A few rounds with no condition: lets messages in flight arrive.
void Settle(TestBed& bed, std::vector<TestClient*> clients, std::vector<RawLink*> links = {});
// For clients of a service outside a bed: services them in real time until
// the condition holds, for a few seconds at most.
bool WaitUntil(std::vector<TestClient*> clients, const std::function<bool()>& condition);

// A sends calls of 3000 bytes to its room until member `slow` is gone or
// inactive there, or `limit` calls went, servicing a and b between calls as
// a game would; returns the calls sent.
int SendUntilDropped(TestClient& a, TestClient& b, int slow, int limit);

// A client's step that the tests take again and again, each waiting for the
// service's answer; false when it never came.
// Connects each client under the version and waits until all are ready.
bool ConnectAll(TestBed& bed, std::vector<TestClient*> clients, const std::string& version = "02");
// The client creates, or joins, the room and is in it.
bool Create(TestBed& bed, TestClient& c, const std::string& room, const RoomOptions& options = {});
bool Join(TestBed& bed, TestClient& c, const std::string& room);

std::string KindName(TestBed::Kind kind);

// How every socket server the tests start writes to its links, so the whole
// socket suite runs over each write path: with SNAKES_TEST_IO_URING=off
// with sendmsg; otherwise (=on, or unset) through io_uring, which a server
// then refuses to start without. Where the kernel refuses io_uring, unset
// means sendmsg (said once, at the start), and =on skips every test.
ServerSettings::IoUring TestWritePath();
// The same as snakes-server's command-line value ("on" or "off").
std::string TestWritePathArgument();
// Empty when io_uring works here, else why not.
std::string IoUringRefusal();

}  // namespace net::test
