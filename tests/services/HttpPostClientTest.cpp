/*
 * Posts real HTTP requests over loopback sockets and checks both what the client reports and what
 * bytes the server received. LoopbackServer runs its accept loop on a worker thread and sends one
 * canned answer per connection, while the test thread posts and then reads the counters and the
 * last request. Those are read after an answer has come back, because the server records a request
 * before it replies. The final test sends the same kind of post through ThreadedHttpTransport,
 * whose answer is fetched by polling.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "services/native/HttpPostClient.h"
#include "services/native/ThreadedHttpTransport.h"

namespace {

// A one-connection-at-a-time HTTP server on a free loopback port: it keeps
// each request it reads and answers with the canned response.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string answer) : answer(std::move(answer)) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname reads back the one it chose, so no
        // test depends on a fixed number.
        a.sin_port = 0;
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        worker = std::thread([this] { Serve(); });
    }
    // Shutting the listening socket down makes a blocked accept return with an error, so Serve
    // leaves its loop and the join can finish. Without the join, destroying a joinable std::thread
    // would end the program.
    ~LoopbackServer() {
        stop = true;
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        worker.join();
    }
    std::string Url(const std::string& path = "/api/analytics/batch") const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // The request last read; kept before its answer was sent, so it is there
    // once a post has its answer.
    std::string LastRequest() const { return last; }

    int port = 0;
    std::atomic<int> requests{0};
    // Connections accepted, in the order they came: one at a time.
    std::atomic<int> connections{0};

private:
    void Serve() {
        while (!stop) {
            int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) return;
            ++connections;
            std::string in;
            char buf[4096];
            for (;;) {
                // A request is complete when the blank line has arrived and Content-Length bytes
                // follow it. With the match at offset 200 and a length of 13, reading goes on
                // until 200 + 4 + 13 = 217 bytes are in.
                size_t end = in.find("\r\n\r\n");
                if (end != std::string::npos) {
                    size_t cl = in.find("Content-Length: ");
                    // The 16 skips "Content-Length: " itself, and stoul stops at the first
                    // character that is not a digit. Without the header the body counts as empty.
                    size_t want = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
                    if (in.size() >= end + 4 + want) break;
                }
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, static_cast<size_t>(n));
            }
            // Counted before the answer goes out: a client that has read the
            // answer may look at the count at once.
            last = in;
            ++requests;
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int fd = -1;
    std::string answer;
    std::string last;
    std::atomic<bool> stop{false};
    std::thread worker;
};

AnalyticsTransport::Request Post(const std::string& url, const std::string& body) {
    AnalyticsTransport::Request r;
    r.url = url;
    r.body = body;
    r.timeoutSeconds = 5;
    r.headers = {{"Content-Type", "application/json"}, {"X-Api-Key", "secret-key"}};
    return r;
}

}  // namespace

TEST(HttpPostClient, PostsTheBodyWithItsHeadersAndReadsTheStatus) {
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 14\r\n\r\n{\"accepted\":2}");
    HttpPostClient client;
    auto r = client.Post(Post(server.Url(), "{\"version\":1}"));
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, "{\"accepted\":2}");
    std::string req = server.LastRequest();
    // rfind with position 0 can match only at the start, so this is a starts-with test. The header
    // searches below begin and end with a line break to match whole lines.
    EXPECT_EQ(req.rfind("POST /api/analytics/batch HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n"), std::string::npos);
    EXPECT_NE(req.find("\r\nX-Api-Key: secret-key\r\n"), std::string::npos);
    EXPECT_NE(req.find("\r\nContent-Length: 13\r\n"), std::string::npos);
    EXPECT_EQ(req.substr(req.size() - 13), "{\"version\":1}");
}

TEST(HttpPostClient, ErrorStatusesComeBackAsTheyAre) {
    LoopbackServer server("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n");
    HttpPostClient client;
    EXPECT_EQ(client.Post(Post(server.Url(), "{}")).status, 429);
}

TEST(HttpPostClient, NoListenerGivesNoStatusAndARetryableErrorWithoutHeaderValues) {
    int port;
    {
        // Lives just long enough to be given a port; its destructor closes the socket, so the post
        // below meets a port this test no longer listens on.
        LoopbackServer gone("HTTP/1.1 200 OK\r\n\r\n");
        port = gone.port;
    }
    HttpPostClient client;
    auto r = client.Post(Post("http://127.0.0.1:" + std::to_string(port) + "/", "{}"));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.retryable);
    EXPECT_NE(r.error.find("cannot connect to 127.0.0.1"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("secret-key"), std::string::npos);
}

TEST(HttpPostClient, AHeaderWithALineBreakIsRefusedBeforeAnythingIsSent) {
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    HttpPostClient client;
    auto req = Post(server.Url(), "{}");
    // Written out unchanged, this value would end its own header line and start an X-Injected
    // line.
    req.headers.emplace_back("X-Api-Key", "k\r\nX-Injected: 1");
    auto r = client.Post(req);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.retryable);
    // A good post afterwards: the server takes connections in the order they
    // were made, so once it has answered this one, a connection the refused
    // post had opened would have been counted before it.
    auto good = client.Post(Post(server.Url(), "{}"));
    EXPECT_EQ(good.status, 200) << good.error;
    EXPECT_EQ(server.connections, 1) << "the refused post opened a connection";
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(server.LastRequest().find("X-Injected"), std::string::npos);
}

TEST(HttpPostClient, UrlsParseIntoHostPortAndPath) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        const char* port;
        const char* path;
    };
    // The port defaults to 80 and the path to "/", and the brackets around an IPv6 host are
    // removed. Refused are user info, a port above 65535, an empty port, https and a space in the
    // host.
    const Case cases[] = {
        {"http://127.0.0.1:8080/api/analytics/batch", true, "127.0.0.1", "8080", "/api/analytics/batch"},
        {"http://example.org", true, "example.org", "80", "/"},
        {"http://[::1]:9000/x", true, "::1", "9000", "/x"},
        {"http://user:pw@host/", false, "", "", ""},
        {"http://host:99999/", false, "", "", ""},
        {"http://host:/", false, "", "", ""},
        {"https://host/", false, "", "", ""},
        {"http://ho st/", false, "", "", ""},
    };
    for (const Case& c : cases) {
        HttpPostClient::Url u;
        ASSERT_EQ(HttpPostClient::ParseUrl(c.text, u), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(u.host, c.host);
        EXPECT_EQ(u.port, c.port);
        EXPECT_EQ(u.path, c.path);
    }
}

TEST(ThreadedHttpTransport, AnswersArriveByPollingAndOneRequestIsInFlightAtATime) {
    LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 14\r\n\r\n{\"accepted\":1}");
    ThreadedHttpTransport transport;
    ASSERT_TRUE(transport.Send(Post(server.Url(), "{}")));
    // No answer has been taken yet, so a second send must be turned down.
    EXPECT_FALSE(transport.Send(Post(server.Url(), "{}")));
    std::optional<AnalyticsTransport::Response> r;
    // Generous: a loaded or sanitized run may take seconds for one post.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r && std::chrono::steady_clock::now() < giveUp) {
        r = transport.TakeResponse();
        if (!r) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 200);
    EXPECT_FALSE(transport.Busy());
    // Taking the answer freed the transport. This post may still be running when the test ends;
    // locals are destroyed in reverse order, so the transport goes before the server.
    EXPECT_TRUE(transport.Send(Post(server.Url(), "{}")));
}
