// The socket layer's own duties, over real sockets: its life from start to
// stop with links spread over several socket threads, and HTTP served
// beside the rooms without holding them up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/native/SocketService.h"
#include "net/native/WebSocketServer.h"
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
    s.ioUring = TestWritePath();
    return s;
}

// The default socket threads are one per core this process may run on, at
// most 8; a `threads` setting above 0 is taken as it is.
TEST(SocketService, DefaultThreadsAreTheUsableCoresUpToEight) {
    struct Case {
        int setting, cores, threads;
    } cases[] = {{0, 1, 1}, {0, 2, 2}, {0, 5, 5}, {0, 8, 8}, {0, 15, 8}, {0, 64, 8}, {3, 15, 3}, {12, 2, 12}, {1, 8, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(native::SocketThreadCount(c.setting, c.cores), c.threads) << c.setting << " " << c.cores;

    // On a thread allowed fewer cores than it had, the count follows the
    // mask, and so does a service built there.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(native::UsableCores(), CPU_COUNT(&allowed));
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "needs two cores to give a thread one of them";
    int usable = 0, threads = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        if (::sched_setaffinity(0, sizeof one, &one) != 0) return;
        usable = native::UsableCores();
        ServerSettings s = SpreadSettings();
        s.threads = 0;
        WebSocketServer server(s);
        threads = server.SocketThreads();
    }).join();
    EXPECT_EQ(usable, 1);
    EXPECT_EQ(threads, 1);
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
        auto serving = std::make_unique<ServingThread>(SpreadSettings());
        std::vector<std::unique_ptr<TestClient>> players;
        std::vector<TestClient*> all;
        for (int i = 0; i < clients; ++i) {
            players.push_back(std::make_unique<TestClient>(serving->Url(), "player" + std::to_string(i)));
            ASSERT_TRUE(players.back()->client.Connect("02"));
            all.push_back(players.back().get());
        }
        ASSERT_TRUE(WaitUntil(all, [&] {
            for (TestClient* p : all)
                if (!p->recorder.Has("ready")) return false;
            return true;
        }));
        for (TestClient* p : all) p->client.Disconnect();
        ASSERT_TRUE(WaitUntil(all, [&] {
            for (TestClient* p : all)
                if (p->client.IsConnected()) return false;
            std::promise<std::size_t> open;
            serving->Server().Post([&](RoomServer& rooms) { open.set_value(rooms.ConnectionCount()); });
            return open.get_future().get() == 0;
        }));
        serving->Stop();
        serving.reset();
    }
}

// A plain socket speaking HTTP/1.1 with keep-alive, one request at a time.
class HttpClient {
public:
    explicit HttpClient(int port) : fd(LoopbackSocket(port)) {}
    ~HttpClient() {
        if (fd >= 0) ::close(fd);
    }
    bool Connected() const { return fd >= 0; }

    void Send(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& headers = "") {
        std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    struct Reply {
        int status = 0;  // 0: nothing came
        std::string body;
    };
    Reply Receive() {
        Reply r;
        while (in.find("\r\n\r\n") == std::string::npos)
            if (!Fill()) return r;
        std::size_t end = in.find("\r\n\r\n") + 4;
        std::string head = in.substr(0, end);
        in.erase(0, end);
        r.status = std::atoi(head.c_str() + 9);
        std::size_t length = 0;
        std::size_t at = head.find("Content-Length: ");
        if (at != std::string::npos) length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
        while (in.size() < length)
            if (!Fill()) return {};
        r.body = in.substr(0, length);
        in.erase(0, length);
        return r;
    }
    // Sends bytes as they are; the first answer's bytes.
    std::string Raw(const std::string& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        while (in.find("\r\n\r\n") == std::string::npos)
            if (!Fill()) break;
        return in;
    }
    Reply Request(const std::string& method, const std::string& path, const std::string& body = "",
                  const std::string& headers = "") {
        Send(method, path, body, headers);
        return Receive();
    }

private:
    bool Fill() {
        char buffer[65536];
        ssize_t n = RecvSome(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        in.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    int fd = -1;
    std::string in;
};

// The service sees a closed link on its own time: a health check over a new
// link is answered once it has, tried for a few seconds.
bool HealthAnsweredSoon(int port) {
    for (int i = 0; i < 100; ++i) {
        HttpClient http(port);
        if (http.Request("GET", "/health").status == 200) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A client that connects and waits until the service greeted it.
bool Greeted(TestClient& c) {
    return c.client.Connect("02") && WaitUntil({&c}, [&] { return c.recorder.Has("ready"); });
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("snakes-socket-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path / "site");
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// A folder the service serves, with one large file of a known pattern in it.
struct ServedSite {
    explicit ServedSite(std::size_t bytes) : big(bytes, '\0') {
        for (std::size_t i = 0; i < bytes; ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        std::ofstream(folder.path / "site" / "big.bin", std::ios::binary) << big;
    }
    ServerSettings Settings(int threads) const {
        ServerSettings s = SpreadSettings();
        s.threads = threads;
        s.staticDir = (folder.path / "site").string();
        return s;
    }
    TempFolder folder;
    std::string big;
};

// The HTTP side never waits for the room server's lock: with the lock held
// by a piece of work on another socket thread, the health check, the
// metrics, a large static file and an analytics batch are all answered.
TEST(SocketService, HttpIsAnsweredWhileTheRoomServerIsHeldElsewhere) {
    ServedSite site(6 << 20);
    ServerSettings settings = site.Settings(2);
    settings.databasePath = (site.folder.path / "events.db").string();
    ServingThread serving(settings);

    // The first link takes the first socket thread, which will be the one
    // held; the HTTP client's link goes to the second.
    HttpClient idle(serving.Port());
    ASSERT_TRUE(idle.Connected());
    HttpClient http(serving.Port());
    ASSERT_TRUE(http.Connected());
    ASSERT_EQ(http.Request("GET", "/health").status, 200);

    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    serving.Server().Post([&](RoomServer&) {
        entered.set_value();
        released.wait();
    });
    entered.get_future().wait();

    HttpClient::Reply health = http.Request("GET", "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_NE(health.body.find("\"status\":\"ok\""), std::string::npos);
    EXPECT_NE(http.Request("GET", "/metrics").body.find("snakes_http_requests_total"), std::string::npos);
    HttpClient::Reply file = http.Request("GET", "/big.bin");
    EXPECT_EQ(file.status, 200);
    EXPECT_TRUE(file.body == site.big) << "got " << file.body.size() << " bytes";
    std::string batch = R"({"version":1,"installId":"i","events":[{"event":"LevelStart","ts":1}]})";
    HttpClient::Reply stored = http.Request("POST", "/api/analytics/batch", batch, "Content-Type: application/json\r\n");
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body, R"({"accepted":1})");

    release.set_value();
    // The held work still reads `released` as it returns: stopped before it goes.
    serving.Stop();
}

// A download that its client does not read stays in progress while the
// rooms go on: a new player connects and is greeted meanwhile, and the file
// still arrives whole once the reader reads.
TEST(SocketService, RoomsGoOnWhileADownloadIsInProgress) {
    ServedSite site(24 << 20);
    ServingThread serving(site.Settings(1));

    HttpClient download(serving.Port());
    ASSERT_TRUE(download.Connected());
    download.Send("GET", "/big.bin");
    TestClient ann(serving.Url(), "ann");
    EXPECT_TRUE(Greeted(ann));
    HttpClient::Reply file = download.Receive();
    EXPECT_EQ(file.status, 200);
    EXPECT_TRUE(file.body == site.big) << "got " << file.body.size() << " bytes";
}

// What a socket that sent nothing has read within the wait: "" while the
// service keeps it open and says nothing.
std::string FirstWords(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return "";
    char buffer[256];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// One address may hold only so many links that have not said hello;
// players past their hello do not count, and a link that goes makes room.
TEST(SocketService, LinksOfOneAddressBeforeTheirHelloAreCapped) {
    ServerSettings settings = SpreadSettings();
    settings.threads = 1;
    settings.maxPendingPerAddress = 3;
    ServingThread serving(settings);

    // Three players who said hello hold no pending place.
    std::vector<std::unique_ptr<TestClient>> players;
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<TestClient>(serving.Url(), "p" + std::to_string(i)));
        ASSERT_TRUE(Greeted(*players.back()));
    }
    std::vector<int> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(LoopbackSocket(serving.Port()));
        ASSERT_GE(silent.back(), 0);
    }
    int fourth = LoopbackSocket(serving.Port());
    ASSERT_GE(fourth, 0);
    EXPECT_EQ(FirstWords(fourth, 5000).rfind("HTTP/1.1 503", 0), 0u);
    ::close(fourth);
    // The listener takes links in the order they came, so a refusal of any
    // of the first three would have been written before the fourth's.
    for (int fd : silent) EXPECT_EQ(FirstWords(fd, 0), "") << "within the cap, a silent link is kept";

    ::close(silent[0]);
    silent.erase(silent.begin());
    EXPECT_TRUE(HealthAnsweredSoon(serving.Port())) << "a new link gets in once the service saw the close";
    for (int fd : silent) ::close(fd);
    for (auto& p : players) EXPECT_TRUE(p->client.IsConnected());
}

// The open-files limit lowered while it lives and put back when it goes, also
// when an assertion ends the test early: the tests after it must not run
// short of descriptors.
class LowerOpenFilesLimit {
public:
    explicit LowerOpenFilesLimit(rlim_t limit) {
        if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) return;
        rlimit low = saved;
        low.rlim_cur = limit;
        lowered = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~LowerOpenFilesLimit() { Restore(); }
    LowerOpenFilesLimit(const LowerOpenFilesLimit&) = delete;
    LowerOpenFilesLimit& operator=(const LowerOpenFilesLimit&) = delete;
    bool Lowered() const { return lowered; }
    bool Restore() {
        if (!lowered) return true;
        lowered = false;
        return ::setrlimit(RLIMIT_NOFILE, &saved) == 0;
    }

private:
    rlimit saved{};
    bool lowered = false;
};

// One past the `count`-th descriptor number not in use: a limit that leaves
// exactly that many to open. The lowest free number alone does not tell:
// numbers above it may be free too, left by a descriptor closed after
// others were opened.
int LimitLeavingFree(int count) {
    int limit = 0;
    for (int free = 0; free < count; ++limit)
        if (::fcntl(limit, F_GETFD) < 0 && errno == EBADF) ++free;
    return limit;
}

// With the open-files limit nearly used up, the links that cannot get a
// descriptor are accepted on the spare one and told, not left waiting, and
// the service serves again as soon as descriptors come free.
TEST(SocketService, AtALowDescriptorLimitWaitingLinksAreRefusedAndServiceGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    // UndefinedBehaviorSanitizer's type checks open a pipe to probe memory;
    // with every descriptor taken they fail and report a false fault.
    GTEST_SKIP() << "not under the sanitizers: their own checks need descriptors";
#endif
    ServerSettings settings = SpreadSettings();
    settings.threads = 1;
    settings.upgradeTimeoutMs = 60000;  // silent links are kept for the whole test
    settings.maxPendingPerAddress = 100000;
    ServingThread serving(settings);
    // The service serves before the limit goes down. The link stays open
    // until the end: the service closes its side on its own time once this
    // side has, and a descriptor it closed after the limit was set would be
    // one more place than the test left.
    HttpClient health(serving.Port());
    ASSERT_EQ(health.Request("GET", "/health").status, 200);

    const int clients = 30;
    std::vector<int> sockets;
    for (int i = 0; i < clients; ++i) {
        sockets.push_back(::socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_GE(sockets.back(), 0);
    }
    // Room for this many accepted links, no more.
    const int room = 4;
    LowerOpenFilesLimit limit(static_cast<rlim_t>(LimitLeavingFree(room)));
    ASSERT_TRUE(limit.Lowered());
    for (int fd : sockets) ASSERT_EQ(ConnectLoopback(fd, serving.Port()), 0);
    // Read what comes: until only the links given a descriptor have heard
    // nothing, then until nothing more has come for a second. The quiet
    // second alone counted from the start: a process stalled that long on a
    // loaded machine ended the wait before it had read a single refusal.
    std::vector<std::string> words(sockets.size());
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now(), lastNews = start;
    auto silent = [&] { return static_cast<int>(std::count(words.begin(), words.end(), std::string())); };
    while (Clock::now() - start < std::chrono::seconds(20) &&
           (silent() > room || Clock::now() - lastNews < std::chrono::seconds(1))) {
        std::vector<pollfd> waiting;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < sockets.size(); ++i)
            if (words[i].empty()) {
                waiting.push_back({sockets[i], POLLIN, 0});
                which.push_back(i);
            }
        if (waiting.empty()) continue;
        // poll() refuses more descriptors than the open-files limit: a
        // failure here is the test's, not a silence of the service.
        int ready = ::poll(waiting.data(), waiting.size(), 100);
        ASSERT_TRUE(ready >= 0 || errno == EINTR) << "poll of " << waiting.size() << ": " << std::strerror(errno);
        if (ready <= 0) continue;
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            if (!(waiting[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[256];
            ssize_t n = ::recv(waiting[k].fd, buffer, sizeof buffer, 0);
            words[which[k]] = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("(closed)");
            lastNews = Clock::now();
        }
    }
    int kept = 0, refused = 0, other = 0;
    for (const std::string& w : words) {
        if (w.empty()) ++kept;
        else if (w.rfind("HTTP/1.1 503", 0) == 0) ++refused;
        else ++other;
    }
    ASSERT_TRUE(limit.Restore());
    EXPECT_EQ(kept, room) << "every descriptor the limit left went to a waiting link, and no more";
    EXPECT_EQ(other, 0);
    EXPECT_EQ(kept + refused, clients) << "every link was either kept or told";
    for (int fd : sockets) ::close(fd);

    EXPECT_TRUE(HealthAnsweredSoon(serving.Port()));
    TestClient ann(serving.Url(), "ann");
    EXPECT_TRUE(Greeted(ann));
}

// A page served by the service opens its rooms on the same port: its own
// origin is accepted by address or by a configured public name, and a name
// that merely points here (Origin and Host agreeing) is refused.
TEST(SocketService, APageOfTheServiceReachesItsRoomsAndAReboundNameDoesNot) {
    ServerSettings settings = SpreadSettings();
    settings.threads = 1;
    settings.publicHosts = {"snakes.example.org"};
    ServingThread serving(settings);
    std::string port = std::to_string(serving.Port());
    auto upgrade = [&](const std::string& host, const std::string& origin) {
        HttpClient http(serving.Port());
        std::string request = "GET / HTTP/1.1\r\nHost: " + host + "\r\nOrigin: " + origin +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        return http.Raw(request).substr(0, 12);
    };
    EXPECT_EQ(upgrade("127.0.0.1:" + port, "http://127.0.0.1:" + port), "HTTP/1.1 101");
    EXPECT_EQ(upgrade("snakes.example.org", "https://snakes.example.org"), "HTTP/1.1 101");
    EXPECT_EQ(upgrade("evil.example:" + port, "http://evil.example:" + port), "HTTP/1.1 403");
    EXPECT_EQ(upgrade("127.0.0.1:" + port, "http://evil.example"), "HTTP/1.1 403");
}

}  // namespace
}  // namespace net::test
