// The socket layer's own duties, over real sockets: its life from start to
// stop with links spread over several socket threads.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/native/WebSocketServer.h"
#include "net/native/WebSocketTransport.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

ServerSettings SpreadSettings() {
    ServerSettings s;
    s.address = "127.0.0.1";
    s.port = 0;
    s.databasePath.clear();
    s.quiet = true;
    s.threads = 4;
    // Every link on a thread of its own: the listener then always accepts
    // for a thread other than its own.
    s.linksPerThread = 1;
    return s;
}

template <class Done>
bool Serve(std::vector<RoomClient*> clients, Done done) {
    for (int i = 0; i < 20000; ++i) {
        if (done()) return true;
        for (RoomClient* c : clients) c->Service();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

// Clients that come and go over links of different socket threads, then a
// stop once the service has seen them all leave: what the stop frees must
// not be used afterwards by what was still pending (an accept armed for
// another thread, links closed meanwhile). The fault this guards against
// shows under AddressSanitizer, which runs these tests in a build of its
// own; rounds with one to four clients put the pending accept on each
// thread in turn.
TEST(SocketService, StopsCleanlyAfterClientsOnSeveralThreadsHaveComeAndGone) {
    for (int clients = 1; clients <= 4; ++clients) {
        auto server = std::make_unique<WebSocketServer>(SpreadSettings());
        std::string error;
        ASSERT_TRUE(server->Listen(error)) << error;
        std::thread serving([&] { server->Run(); });
        std::string url = "ws://127.0.0.1:" + std::to_string(server->Port());
        std::vector<std::unique_ptr<RoomClient>> players;
        std::vector<std::unique_ptr<Recorder>> saw;
        std::vector<RoomClient*> all;
        for (int i = 0; i < clients; ++i) {
            players.push_back(std::make_unique<RoomClient>([url] { return std::make_unique<WebSocketTransport>(url); }));
            saw.push_back(std::make_unique<Recorder>());
            players.back()->AddListener(saw.back().get());
            players.back()->SetUserId("player" + std::to_string(i));
            ASSERT_TRUE(players.back()->Connect("02"));
            all.push_back(players.back().get());
        }
        ASSERT_TRUE(Serve(all, [&] {
            for (auto& r : saw)
                if (!r->Has("ready")) return false;
            return true;
        }));
        for (auto& p : players) p->Disconnect();
        ASSERT_TRUE(Serve(all, [&] {
            for (auto& p : players)
                if (p->IsConnected()) return false;
            std::promise<std::size_t> open;
            server->Post([&](RoomServer& rooms) { open.set_value(rooms.ConnectionCount()); });
            return open.get_future().get() == 0;
        }));
        server->Stop();
        serving.join();
        server.reset();
    }
}

}  // namespace
}  // namespace net::test
