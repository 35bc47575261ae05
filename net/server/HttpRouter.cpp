#include "net/server/HttpRouter.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "net/JsonWriter.h"

namespace net {
namespace {

constexpr std::size_t MaxTrackedAddresses = 10000;

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t EpochMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

HttpResponse Json(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.body = std::move(body);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

HttpResponse ErrorJson(int status, std::string_view reason) {
    std::string body;
    JsonWriter(body).BeginObject().Field("error", reason).EndObject();
    return Json(status, std::move(body));
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string PathOf(const std::string& target) { return target.substr(0, target.find_first_of("?#")); }

}  // namespace

HttpRouter::HttpRouter(const ServerSettings& settings, ServerMetrics& metrics, Clock clock, WallClock wallClock)
    : settings(settings),
      metrics(metrics),
      clock(clock ? std::move(clock) : Clock(SteadyMs)),
      wallClock(wallClock ? std::move(wallClock) : WallClock(EpochMs)),
      staticFiles(settings.staticDir) {}

bool HttpRouter::OpenStore(std::string& error) {
    if (settings.databasePath.empty()) return true;
    return store.Open(settings.databasePath, error);
}

bool HttpRouter::ConstantTimeEquals(const std::string& a, const std::string& b) {
    // Every byte of the longer text is looked at, whatever matches.
    std::size_t n = std::max(a.size(), b.size());
    unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

bool HttpRouter::OriginAllowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed) {
    if (origin.empty()) return true;
    std::string o = Lower(origin);
    for (const std::string& a : allowed)
        if (a == "*" || Lower(a) == o) return true;
    std::size_t scheme = o.find("://");
    if (scheme == std::string::npos || host.empty()) return false;
    std::string authority = o.substr(scheme + 3);
    return authority == Lower(host);
}

HttpResponse HttpRouter::Handle(const HttpRequest& request) {
    ++metrics.httpRequests;
    std::string path = PathOf(request.target);
    bool get = request.method == "GET" || request.method == "HEAD";
    if (path == "/health") {
        if (!get) return ErrorJson(405, "use GET");
        std::string body;
        JsonWriter(body)
            .BeginObject()
            .Field("status", "ok")
            .Field("connections", static_cast<std::int64_t>(metrics.connectionsCurrent))
            .Field("rooms", static_cast<std::int64_t>(metrics.roomsCurrent))
            .EndObject();
        return Json(200, std::move(body));
    }
    if (path == "/metrics") {
        if (!get) return ErrorJson(405, "use GET");
        HttpResponse r;
        r.body = metrics.ToText();
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    }
    if (path == "/api/analytics/batch") return HandleAnalytics(request);
    if (!get) return ErrorJson(405, "method not allowed");
    if (!staticFiles.Enabled()) {
        HttpResponse r;
        r.status = 404;
        r.body = "not found\n";
        return r;
    }
    return staticFiles.Serve(request.target, request.method == "HEAD");
}

HttpResponse HttpRouter::HandleAnalytics(const HttpRequest& request) {
    if (request.method != "POST") return ErrorJson(405, "use POST");
    if (!settings.analyticsKey.empty() && !ConstantTimeEquals(request.Header("x-api-key"), settings.analyticsKey))
        return ErrorJson(401, "missing or wrong X-Api-Key");
    std::int64_t now = clock();
    if (analyticsBuckets.size() >= MaxTrackedAddresses && !analyticsBuckets.count(request.remoteAddress))
        analyticsBuckets.clear();
    auto bucket = analyticsBuckets.try_emplace(request.remoteAddress, settings.analyticsRate, settings.analyticsBurst, now).first;
    if (!bucket->second.TryTake(1, now)) return ErrorJson(429, "too many batches; try again later");
    if (request.body.size() > AnalyticsBatch::MaxBodyBytes) return ErrorJson(413, "body over 65536 bytes");
    std::string type = Lower(request.Header("content-type"));
    if (type.rfind("application/json", 0) != 0) return ErrorJson(400, "Content-Type must be application/json");
    AnalyticsBatch batch;
    std::string error;
    if (!batch.Parse(request.body, error)) return ErrorJson(400, error);
    if (!store.IsOpen()) return ErrorJson(503, "analytics storage is off");
    if (!store.Store(batch, wallClock(), error)) return ErrorJson(500, "could not store the batch");
    metrics.analyticsEventsStored += batch.Events().size();
    std::string body;
    JsonWriter(body).BeginObject().Field("accepted", static_cast<std::int64_t>(batch.Events().size())).EndObject();
    return Json(200, std::move(body));
}

}  // namespace net
