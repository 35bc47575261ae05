#pragma once
#include <atomic>
#include <mutex>
#include <string>

#include "services/AnalyticsTransport.h"

// A small HTTP/1.1 client over POSIX sockets for one POST at a time, with
// one deadline for the whole exchange. Plain http:// only. It blocks, so it
// runs on a worker thread; Cancel (from any thread) ends a post under way.
// Error texts name the host and what failed, never a header value.
class HttpPostClient {
public:
    static constexpr size_t MaxResponseBytes = 64 * 1024;

    struct Url {
        std::string host;  // without brackets for an IPv6 literal
        std::string port = "80";
        std::string path = "/";
        std::string hostHeader;
    };
    // False when the text is not an http:// URL this client can use.
    static bool ParseUrl(const std::string& text, Url& url);

    AnalyticsTransport::Response Post(const AnalyticsTransport::Request& request);
    void Cancel();

private:
    void SetActive(int fd);

    std::mutex mutex;
    int activeFd = -1;
    std::atomic<bool> cancelled{false};
};
