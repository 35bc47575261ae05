#include "tests/net/TestBed.h"

#include <gtest/gtest.h>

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

struct TestBed::Socket {
    std::unique_ptr<WebSocketServer> server;
    std::thread thread;
};

TestBed::TestBed(Kind kind, RoomServer::Limits limits) : TestBed(kind, limits, TestWritePath()) {}

TestBed::TestBed(Kind kind, RoomServer::Limits limits, ServerSettings::IoUring writes) : kind(kind) {
    auto clock = [this] { return now.load(); };
    if (kind == Kind::Loopback) {
        loopbackServer = std::make_unique<RoomServer>(limits, clock);
        return;
    }
    ServerSettings settings;
    settings.port = 0;
    settings.databasePath.clear();
    settings.quiet = true;
    settings.limits = limits;
    settings.threads = kind == Kind::SocketThreads ? 4 : 1;
    settings.linksPerThread = 1;  // links spread over the threads, so members sit apart
    settings.ioUring = writes;
    socket = std::make_unique<Socket>();
    socket->server = std::make_unique<WebSocketServer>(settings, clock);
    std::string error;
    if (!socket->server->Listen(error)) throw std::runtime_error("test server cannot listen: " + error);
    socket->thread = std::thread([s = socket->server.get()] { s->Run(); });
}

TestBed::~TestBed() {
    if (socket) {
        socket->server->Stop();
        socket->thread.join();
    }
}

int TestBed::Port() const { return socket ? socket->server->Port() : 0; }

std::string TestBed::WritePath() const { return socket ? socket->server->WritePath() : "loopback"; }

std::unique_ptr<ITransport> TestBed::MakeTransport(bool batch) {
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
    std::promise<void> done;
    socket->server->Post([&](RoomServer& server) {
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
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) ++n;
    return n;
}

void Recorder::OnRpc(int sender, const std::string& method, const NetValues& args) {
    std::string text = std::to_string(sender) + ":" + method + ":";
    for (const auto& a : args) text += a.ToText() + ",";
    rpcs.push_back(text);
}

void Recorder::OnReadState(int sender, const NetValues& values) {
    std::string text = std::to_string(sender) + ":";
    for (const auto& v : values) text += v.ToText() + ",";
    states.push_back(text);
}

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

void TestClient::Drop() {
    if (auto* loop = dynamic_cast<LoopbackTransport*>(transport)) loop->Drop();
    if (auto* ws = dynamic_cast<WebSocketTransport*>(transport)) ws->Drop();
}

RawLink::RawLink(TestBed& bed) : transport(bed.MakeTransport(false)) { transport->Connect(); }

void RawLink::Send(const std::string& frame) {
    for (int i = 0; i < 20000 && transport->GetState() == ITransport::State::Connecting; ++i) {
        transport->Service();
        if (transport->GetState() == ITransport::State::Connecting)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    transport->Send(frame);
}

void RawLink::Hello(const std::string& version, const std::string& userId, const std::string& nickname) {
    nlohmann::json hello = {{"op", "hello"}, {"protocol", Protocol::Version}, {"version", version}, {"nickname", nickname}, {"userId", userId}};
    Send(hello.dump());
}

void RawLink::Collect() {
    transport->Service();
    std::string frame;
    while (transport->Receive(frame)) {
        auto doc = nlohmann::json::parse(frame, nullptr, false);
        if (doc.is_array())
            for (auto& item : doc) messages.push_back(item);
        else if (!doc.is_discarded())
            messages.push_back(doc);
    }
}

const nlohmann::json* RawLink::Find(const std::string& op, const std::string& code) const {
    for (const auto& m : messages)
        if (m.value("op", "") == op && (code.empty() || m.value("code", "") == code || m.value("cause", "") == code))
            return &m;
    return nullptr;
}

bool WaitUntil(TestBed& bed, std::vector<TestClient*> clients, const std::function<bool()>& condition,
               std::vector<RawLink*> links) {
    int rounds = bed.GetKind() == TestBed::Kind::Loopback ? 50 : 20000;
    for (int i = 0; i < rounds; ++i) {
        for (TestClient* c : clients) c->client.Service();
        for (RawLink* l : links) l->Collect();
        if (condition()) return true;
        bed.Pump();
    }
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
    static const std::string refusal = [] {
        std::string why;
        return native::UringWriter::Probe(why) ? std::string() : why;
    }();
    return refusal;
}

namespace {

std::string WritePathAsked() {
    const char* asked = std::getenv("SNAKES_TEST_IO_URING");
    return asked ? asked : "";
}

// Says at the start which path the socket tests write with, and skips them
// all when io_uring is asked for and refused.
class WritePathCheck : public ::testing::Environment {
public:
    void SetUp() override {
        if (WritePathAsked() == "on" && !IoUringRefusal().empty())
            GTEST_SKIP() << "SNAKES_TEST_IO_URING=on, but io_uring is refused here: " << IoUringRefusal();
        if (WritePathAsked() != "off" && !IoUringRefusal().empty())
            std::cout << "io_uring is refused here (" << IoUringRefusal() << "): socket tests write with sendmsg\n";
    }
};

[[maybe_unused]] ::testing::Environment* const writePathCheck = ::testing::AddGlobalTestEnvironment(new WritePathCheck);

}  // namespace

ServerSettings::IoUring TestWritePath() {
    std::string asked = WritePathAsked();
    if (asked == "off") return ServerSettings::IoUring::Off;
    if (asked == "on" || IoUringRefusal().empty()) return ServerSettings::IoUring::On;
    return ServerSettings::IoUring::Off;
}

std::string TestWritePathArgument() { return TestWritePath() == ServerSettings::IoUring::On ? "on" : "off"; }

std::string KindName(TestBed::Kind kind) {
    switch (kind) {
    case TestBed::Kind::Loopback: return "Loopback";
    case TestBed::Kind::Socket: return "Socket";
    case TestBed::Kind::SocketThreads: return "SocketThreads";
    }
    return "?";
}

}  // namespace net::test
