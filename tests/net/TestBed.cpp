/*
 * Runs a room service inside the test process and drives it with game clients or raw links until
 * an expected result shows. A TestBed holds either an in-process server or a ServingThread with a
 * real socket server, and hands out matching transports to TestClient and RawLink. Progress comes
 * from repeated servicing, so the waiting helpers loop over servicing clients, collecting raw
 * messages and pumping the bed, while Recorder keeps the notices as text for conditions to read.
 * The server and the bed's clients share the bed's hand-moved clock, so the bed has to outlive
 * those clients.
 */
#include "tests/net/TestBed.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <future>
#include <mutex>

#include "net/LoopbackTransport.h"
#include "net/Protocol.h"
#include "net/native/WebSocketServer.h"
#include "net/native/UringWriter.h"
#include "net/native/WebSocketTransport.h"

namespace net::test {

ServingThread::ServingThread(const ServerSettings& settings, RoomServer::Clock clock)
    : server(std::make_unique<WebSocketServer>(settings, std::move(clock))) {
    std::string error;
    // A failure throws before the thread starts, so nothing is left to join, although the
    // destructor does not run for a half-built object.
    if (!server->Listen(error)) throw std::runtime_error("test server cannot listen: " + error);
    // The thread holds a bare pointer to the server, which stays valid because Stop() joins the
    // thread before the members are destroyed.
    thread = std::thread([s = server.get()] { s->Run(); });
}

ServingThread::~ServingThread() { Stop(); }

void ServingThread::Stop() {
    // After a join the thread is no longer joinable, so a second Stop(), or the destructor after
    // an explicit one, returns here.
    if (!thread.joinable()) return;
    server->Stop();
    thread.join();
}

int ServingThread::Port() const { return server->Port(); }

std::string ServingThread::Url() const { return "ws://127.0.0.1:" + std::to_string(Port()); }

int ConnectLoopback(int fd, int port) {
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

ssize_t RecvSome(int fd, char* buffer, std::size_t size) {
    ssize_t n;
    // Only an interrupted wait is repeated. When the receive timeout runs out, errno is EAGAIN
    // instead, so the loop ends and the caller gets -1.
    do n = ::recv(fd, buffer, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
}

int LoopbackSocket(int port, int receiveBuffer) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // Set before connecting, because TCP settles its window scaling during the handshake. Zero
    // keeps the system's default size.
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (ConnectLoopback(fd, port) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TestBed::TestBed(Kind kind, RoomServer::Limits limits) : TestBed(kind, limits, TestWritePath()) {}

TestBed::TestBed(Kind kind, RoomServer::Limits limits, ServerSettings::IoUring writes) : kind(kind) {
    // A server thread may read the time while the test calls Advance(), which is why `now` is
    // atomic.
    auto clock = [this] { return now.load(); };
    if (kind == Kind::Loopback) {
        loopbackServer = std::make_unique<RoomServer>(limits, clock);
        return;
    }
    ServerSettings settings;
    // Port 0 lets the system pick a free port, so beds can run side by side; Port() tells which
    // one it was.
    settings.port = 0;
    settings.databasePath.clear();
    settings.quiet = true;
    settings.limits = limits;
    settings.threads = kind == Kind::SocketThreads ? 4 : 1;
    settings.linksPerThread = 1;  // links spread over the threads, so members sit apart
    settings.ioUring = writes;
    socket = std::make_unique<ServingThread>(settings, clock);
}

// Members go in reverse order of declaration, so the socket server's thread is joined while the
// clock value it reads still exists.
TestBed::~TestBed() = default;

int TestBed::Port() const { return socket ? socket->Port() : 0; }

std::string TestBed::WritePath() const { return socket ? socket->Server().WritePath() : "loopback"; }

std::unique_ptr<ITransport> TestBed::MakeTransport(bool batch) {
    // Loopback transports of one bed all reach the same server object, and `batch` has no effect
    // on them.
    if (kind == Kind::Loopback) return std::make_unique<LoopbackTransport>(*loopbackServer);
    return std::make_unique<WebSocketTransport>("ws://127.0.0.1:" + std::to_string(Port()) + "/", 4096, batch);
}

void TestBed::Pump() {
    if (kind == Kind::Loopback) {
        // As the socket service does: the timers run only when it says some are due.
        if (loopbackServer->HasTimersDue()) loopbackServer->Tick();
        return;
    }
    // The service ticks on its own thread; give it and the sockets a moment.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
}

void TestBed::OnServer(std::function<void(RoomServer&)> work) {
    if (kind == Kind::Loopback) {
        work(*loopbackServer);
        return;
    }
    // The posted callback refers to `work` and `done` in this stack frame, so the function must
    // not return before set_value() is called.
    std::promise<void> done;
    socket->Server().Post([&](RoomServer& server) {
        work(server);
        done.set_value();
    });
    done.get_future().wait();
}

bool Recorder::Has(const std::string& line) const {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

int Recorder::Count(const std::string& prefix) const {
    int n = 0;
    // The match has to start at position 0, so the prefix "entered 1" also counts "entered 12";
    // Has() compares whole lines instead.
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

void Recorder::OnRpc(int sender, const std::string& method, const NetValues& args) {
    // A comma follows each argument, the last one too, and a call without arguments ends at the
    // colon: sender 2 calling Big gives "2:Big:".
    std::string text = std::to_string(sender) + ":" + method + ":";
    for (const auto& a : args) text += a.ToText() + ",";
    rpcs.push_back(text);
}

void Recorder::OnReadState(int sender, const NetValues& values) {
    std::string text = std::to_string(sender) + ":";
    for (const auto& v : values) text += v.ToText() + ",";
    states.push_back(text);
}

// The client owns the transport its factory returns; `transport` only points at the latest one so
// that Drop() can reach it. The factory captures `this` and the bed, so both must stay in place
// while the client can still ask for a link.
TestClient::TestClient(TestBed& bed, const std::string& nickname, const std::string& userId)
    : client(
          [this, &bed] {
              auto made = bed.MakeTransport();
              transport = made.get();
              return made;
          },
          bed.Clock()) {
    client.SetNickname(nickname);
    client.SetUserId(userId);
    client.AddListener(&recorder);
}

// The URL is captured by value, since the factory may run after the constructor's argument is
// gone.
TestClient::TestClient(const std::string& url, const std::string& userId)
    : client([this, url] {
          auto made = std::make_unique<WebSocketTransport>(url);
          transport = made.get();
          return made;
      }) {
    client.SetUserId(userId);
    client.AddListener(&recorder);
}

void TestClient::Drop() {
    // A dynamic_cast of null gives null, so dropping before any transport was made does nothing.
    if (auto* loop = dynamic_cast<LoopbackTransport*>(transport)) loop->Drop();
    if (auto* ws = dynamic_cast<WebSocketTransport*>(transport)) ws->Drop();
}

RawLink::RawLink(TestBed& bed) : transport(bed.MakeTransport(false)) { transport->Connect(); }

void RawLink::Send(const std::string& frame) {
    // Waits 20000 rounds of at least 200 microseconds, so four seconds or more. The loop also ends
    // when the link closes instead of opening, and the frame is handed to the transport either
    // way.
    for (int i = 0; i < 20000 && transport->GetState() == ITransport::State::Connecting; ++i) {
        transport->Service();
        if (transport->GetState() == ITransport::State::Connecting)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    transport->Send(frame);
}

void RawLink::Hello(const std::string& version, const std::string& userId, const std::string& nickname) {
    // The protocol number is the one this build uses, while the version comes from the caller, so
    // a test can vary it alone.
    nlohmann::json hello = {{"op", "hello"}, {"protocol", Protocol::Version}, {"version", version}, {"nickname", nickname}, {"userId", userId}};
    Send(hello.dump());
}

void RawLink::Collect() {
    transport->Service();
    std::string frame;
    while (transport->Receive(frame)) {
        // With exceptions turned off, text that is not JSON parses to a discarded value, which is
        // then skipped instead of ending the test.
        auto doc = nlohmann::json::parse(frame, nullptr, false);
        if (doc.is_array())
            for (auto& item : doc) messages.push_back(item);
        else if (!doc.is_discarded())
            messages.push_back(doc);
    }
}

// An error text may sit under "code" or "cause", so either may match. The messages have to be JSON
// objects, because value() throws on other types, and the returned pointer lasts only until
// `messages` grows again.
const nlohmann::json* RawLink::Find(const std::string& op, const std::string& code) const {
    for (const auto& m : messages)
        if (m.value("op", "") == op && (code.empty() || m.value("code", "") == code || m.value("cause", "") == code))
            return &m;
    return nullptr;
}

bool WaitUntil(TestBed& bed, std::vector<TestClient*> clients, const std::function<bool()>& condition,
               std::vector<RawLink*> links) {
    // Loopback needs no real time, so 50 rounds do. Over sockets each Pump() sleeps at least 300
    // microseconds, which makes 20000 rounds last six seconds or more.
    int rounds = bed.GetKind() == TestBed::Kind::Loopback ? 50 : 20000;
    for (int i = 0; i < rounds; ++i) {
        for (TestClient* c : clients) c->client.Service();
        for (RawLink* l : links) l->Collect();
        if (condition()) return true;
        bed.Pump();
    }
    // The last Pump() came after the last check, so the condition gets one more look.
    return condition();
}

void Settle(TestBed& bed, std::vector<TestClient*> clients, std::vector<RawLink*> links) {
    int rounds = bed.GetKind() == TestBed::Kind::Loopback ? 5 : 100;
    for (int i = 0; i < rounds; ++i) {
        for (TestClient* c : clients) c->client.Service();
        for (RawLink* l : links) l->Collect();
        bed.Pump();
    }
}

std::string IoUringRefusal() {
    // The probe runs once, on the first call, and later calls reuse its answer. An empty text
    // means io_uring works.
    static const std::string refusal = [] {
        std::string why;
        return native::UringWriter::Probe(why) ? std::string() : why;
    }();
    return refusal;
}

namespace {

std::string WritePathAsked() {
    // getenv() returns null for an unset variable, which must not reach a std::string; unset and
    // empty are therefore treated alike.
    const char* asked = std::getenv("SNAKES_TEST_IO_URING");
    return asked ? asked : "";
}

// Says at the start which path the socket tests write with, and skips them
// all when io_uring is asked for and refused.
class WritePathCheck : public ::testing::Environment {
public:
    void SetUp() override {
        // GTEST_SKIP() returns from SetUp(), so the sendmsg notice below is not printed for "on".
        if (WritePathAsked() == "on" && !IoUringRefusal().empty())
            GTEST_SKIP() << "SNAKES_TEST_IO_URING=on, but io_uring is refused here: " << IoUringRefusal();
        if (WritePathAsked() != "off" && !IoUringRefusal().empty())
            std::cout << "io_uring is refused here (" << IoUringRefusal() << "): socket tests write with sendmsg\n";
    }
};

// The variable exists only to make the registration run before main() does. GoogleTest takes
// ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const writePathCheck = ::testing::AddGlobalTestEnvironment(new WritePathCheck);

}  // namespace

ServerSettings::IoUring TestWritePath() {
    std::string asked = WritePathAsked();
    if (asked == "off") return ServerSettings::IoUring::Off;
    // "on" is passed through even where the probe fails; values other than "on" and "off" follow
    // the probe.
    if (asked == "on" || IoUringRefusal().empty()) return ServerSettings::IoUring::On;
    return ServerSettings::IoUring::Off;
}

std::string TestWritePathArgument() { return TestWritePath() == ServerSettings::IoUring::On ? "on" : "off"; }

bool WaitUntil(std::vector<TestClient*> clients, const std::function<bool()>& condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        for (TestClient* c : clients) c->client.Service();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return condition();
}

int SendUntilDropped(TestClient& a, TestClient& b, int slow, int limit) {
    const std::string payload(3000, 'p'), gone = "gone " + std::to_string(slow),
                      inactive = "inactive " + std::to_string(slow);
    int sent = 0;
    // The recorder's lines are not cleared here, so a notice from before the call ends the loop
    // with 0 sent. A result equal to `limit` can mean that no notice came.
    while (!a.recorder.Has(gone) && !a.recorder.Has(inactive) && sent < limit) {
        a.client.Rpc(1, "Big", {payload});
        ++sent;
        a.client.Service();
        b.client.Service();
    }
    return sent;
}

bool ConnectAll(TestBed& bed, std::vector<TestClient*> clients, const std::string& version) {
    // All connections are started before any is waited for, so they proceed together; the first
    // Connect() that returns false ends the attempt.
    for (TestClient* c : clients)
        if (!c->client.Connect(version)) return false;
    return WaitUntil(bed, clients, [&] {
        for (TestClient* c : clients)
            if (c->client.GetState() != RoomClient::State::ConnectedToMaster) return false;
        return true;
    });
}

bool Create(TestBed& bed, TestClient& c, const std::string& room, const RoomOptions& options) {
    // Only this client is serviced during the wait, so what the others received shows after their
    // own next servicing.
    return c.client.CreateRoom(room, options) && WaitUntil(bed, {&c}, [&] { return c.client.InRoom(); });
}

bool Join(TestBed& bed, TestClient& c, const std::string& room) {
    return c.client.JoinRoom(room) && WaitUntil(bed, {&c}, [&] { return c.client.InRoom(); });
}

std::string KindName(TestBed::Kind kind) {
    switch (kind) {
    case TestBed::Kind::Loopback: return "Loopback";
    case TestBed::Kind::Socket: return "Socket";
    case TestBed::Kind::SocketThreads: return "SocketThreads";
    }
    return "?";
}

}  // namespace net::test
