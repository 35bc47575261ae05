#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/server/AnalyticsStore.h"
#include "net/server/HttpMessage.h"
#include "net/server/ServerMetrics.h"
#include "net/server/ServerSettings.h"
#include "net/server/StaticFiles.h"
#include "net/server/TokenBucket.h"

namespace net {

// The plain-HTTP side of the service's port: health check, metrics page,
// analytics batches and static files. Not thread-safe: the socket layer
// calls it under the room server's whole lock, from any socket thread.
class HttpRouter {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, monotonic
    using WallClock = std::function<std::int64_t()>;  // milliseconds since the epoch

    HttpRouter(const ServerSettings& settings, ServerMetrics& metrics, Clock clock = {}, WallClock wallClock = {});

    // Opens the analytics store when a database path is set; false with
    // `error` set when it cannot be opened.
    bool OpenStore(std::string& error);
    HttpResponse Handle(const HttpRequest& request);

    // Whether a browser page of `origin` may open a WebSocket to this
    // service reached as `host`: its own origin, an allowed one, or a client
    // that sends no origin (not a browser).
    static bool OriginAllowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed);
    static bool ConstantTimeEquals(const std::string& a, const std::string& b);

private:
    HttpResponse HandleAnalytics(const HttpRequest& request);

    const ServerSettings& settings;
    ServerMetrics& metrics;
    Clock clock;
    WallClock wallClock;
    AnalyticsStore store;
    StaticFiles staticFiles;
    std::map<std::string, TokenBucket> analyticsBuckets;  // by remote address
};

}  // namespace net
