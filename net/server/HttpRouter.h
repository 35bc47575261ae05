#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <string>
#include <vector>

#include "net/server/AnalyticsStore.h"
#include "net/server/AnalyticsWriter.h"
#include "net/server/HttpMessage.h"
#include "net/server/ServerMetrics.h"
#include "net/server/ServerSettings.h"
#include "net/server/StaticFiles.h"
#include "net/server/TokenBucket.h"

namespace net {

// The plain-HTTP side of the service's port: health check, metrics page,
// analytics batches and static files.
//
// Threading: Handle may be called from any thread, by several at once, and
// never takes the room server's lock: health and metrics read atomic
// counters, static files are answered with the file to stream (never read
// here), and analytics batches are checked here and stored by a writer
// thread of their own, whose queue is bounded.
class HttpRouter {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic
    using WallClock = std::function<std::int64_t()>;  // milliseconds since the epoch
    using Reply = std::function<void(HttpResponse)>;

    HttpRouter(const ServerSettings& settings, ServerMetrics& metrics, Clock clock = {}, WallClock wallClock = {});
    // Stores the batches still queued, then returns.
    ~HttpRouter();

    // Opens the analytics store when a database path is set, and starts its
    // writer; false with `error` set when it cannot be opened.
    bool OpenStore(std::string& error);
    // Answers `request` through `reply`, once: at once, or for an analytics
    // batch from the writer's thread when it is stored.
    void Handle(const HttpRequest& request, Reply reply);
    // The same, waiting for the answer.
    HttpResponse Handle(const HttpRequest& request);

    // Whether a browser page of `origin` may open a WebSocket to this
    // service reached as `host`: an allowed origin, a client that sends no
    // origin (not a browser), or the page's own origin, when `host` is one
    // of `publicHosts`, an IP address or localhost (a name that only
    // points here for the moment, as in DNS rebinding, is not trusted).
    static bool OriginAllowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed,
                              const std::vector<std::string>& publicHosts = {});
    static bool ConstantTimeEquals(const std::string& a, const std::string& b);
    // Whether a Content-Type header names exactly this media type
    // (parameters such as charset aside).
    static bool IsMediaType(const std::string& contentType, std::string_view type);

private:
    void HandleAnalytics(const HttpRequest& request, Reply& reply);

    const ServerSettings& settings;
    ServerMetrics& metrics;
    Clock clock;
    WallClock wallClock;
    StaticFiles staticFiles;
    std::mutex bucketsMutex;
    std::map<std::string, TokenBucket> analyticsBuckets;  // by remote address; under bucketsMutex
    TokenBucket serviceBucket;  // every address together; under bucketsMutex
    AnalyticsWriter writer;  // last: stopped first, while the rest still stands
};

}  // namespace net
