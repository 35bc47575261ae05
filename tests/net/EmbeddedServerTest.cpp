// The service on a real port: HTTP beside WebSocket, the embedded start
// inside a game process, and a clean shutdown.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "net/native/EmbeddedServer.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

// One HTTP/1.1 exchange over a plain socket; returns the whole response.
std::string HttpExchange(int port, const std::string& request) {
    int fd = LoopbackSocket(port);
    // Without a connection the response is empty, so the caller's check on its content fails.
    if (fd < 0) return "";
    ::send(fd, request.data(), request.size(), 0);
    // The response has no length check: reading goes on until RecvSome returns 0 or less. That is
    // why ordinary requests ask for Connection: close, which makes the server end the stream after
    // answering.
    std::string response;
    char buffer[4096];
    ssize_t n;
    while ((n = RecvSome(fd, buffer, sizeof buffer)) > 0) response.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return response;
}

// Text in extra lands between the Host and Connection headers, so it must consist of whole header
// lines, each ending in \r\n.
std::string Get(int port, const std::string& path, const std::string& extra = "") {
    return HttpExchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra +
                                  "Connection: close\r\n\r\n");
}

ServerSettings TestSettings() {
    ServerSettings s = EmbeddedServer::DefaultSettings();
    // Port 0 lets the system pick a free port; tests read the real one from Port() after the
    // start.
    s.port = 0;
    s.ioUring = TestWritePath();
    return s;
}

TEST(EmbeddedServer, ASecondStartOnATakenPortSaysSoAndTheGameUsesTheFirst) {
    EmbeddedServer first;
    ASSERT_EQ(first.Start(TestSettings()), EmbeddedServer::StartResult::Started);
    ServerSettings same = TestSettings();
    // The first server's actual port replaces the 0, which would otherwise give the second server
    // a free port and no conflict.
    same.port = first.Port();
    EmbeddedServer second;
    std::string error;
    EXPECT_EQ(second.Start(same, &error), EmbeddedServer::StartResult::PortInUse);
    EXPECT_FALSE(second.IsRunning());
    EXPECT_NE(error.find(std::to_string(first.Port())), std::string::npos);
    EXPECT_NE(Get(first.Port(), "/health").find("\"status\":\"ok\""), std::string::npos);
}

TEST(EmbeddedServer, ShuttingDownTellsConnectedClientsWhy) {
    auto server = std::make_unique<EmbeddedServer>();
    ASSERT_EQ(server->Start(TestSettings()), EmbeddedServer::StartResult::Started);
    TestClient ann("ws://127.0.0.1:" + std::to_string(server->Port()), "ann");
    ASSERT_TRUE(ann.client.Connect("02"));
    ASSERT_TRUE(WaitUntil({&ann}, [&] { return ann.recorder.Has("ready"); }));
    // Stop() waits for the close handshakes, so the client keeps being serviced.
    std::thread stopper([&] { server->Stop(); });
    // This thread services the client while the other one blocks in Stop(). A fatal assertion here
    // would return before the join, and destroying a std::thread that is still joinable ends the
    // process.
    WaitUntil({&ann}, [&] { return !ann.client.IsConnected(); });
    stopper.join();
    EXPECT_EQ(ann.recorder.cause, DisconnectCause::Value::ServerShutdown);
}

TEST(SocketHttp, OnePortServesHealthStaticFilesAnalyticsAndRefusesForeignOrigins) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    fs::path folder = fs::temp_directory_path() / ("snakes-static-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The temporary stream is closed at the end of this statement, so the page is complete before
    // the server starts.
    std::ofstream(folder / "index.html") << "<h1>board</h1>";
    ServerSettings settings = TestSettings();
    settings.staticDir = folder.string();
    settings.databasePath = (folder / "events.db").string();
    EmbeddedServer server;
    ASSERT_EQ(server.Start(settings), EmbeddedServer::StartResult::Started);
    int port = server.Port();

    std::string page = Get(port, "/");
    EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page;
    EXPECT_NE(page.find("<h1>board</h1>"), std::string::npos);
    EXPECT_EQ(Get(port, "/../../etc/passwd").rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_NE(Get(port, "/metrics").find("snakes_connections_current"), std::string::npos);

    std::string body = R"({"version":1,"installId":"i","events":[{"event":"LevelStart","ts":1}]})";
    // Content-Length is taken from the body itself. The batch holds one event, hence the accepted
    // count of 1 below.
    std::string post = HttpExchange(port, "POST /api/analytics/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                          "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_EQ(post.rfind("HTTP/1.1 200", 0), 0u) << post;
    EXPECT_NE(post.find(R"({"accepted":1})"), std::string::npos);
    // A body of 100000 spaces is over the size limit; the 413 shows that it is refused for its
    // length and not for its content.
    std::string big = HttpExchange(port, "POST /api/analytics/batch HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                         "Content-Length: 100000\r\nConnection: close\r\n\r\n" + std::string(100000, ' '));
    EXPECT_EQ(big.rfind("HTTP/1.1 413", 0), 0u) << big.substr(0, 40);

    // The upgrade headers are complete, which leaves the foreign Origin as the reason for the 403.
    const std::string upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    std::string foreign = HttpExchange(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + upgrade +
                                                 "Origin: http://evil.example\r\n\r\n");
    EXPECT_EQ(foreign.rfind("HTTP/1.1 403", 0), 0u) << foreign.substr(0, 40);
    // The server stops before the folder goes, since its pages and its database both live there.
    server.Stop();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace net::test
