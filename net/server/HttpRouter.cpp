/*
 * Routes one HTTP request to its answer: live counters as JSON or text, a batch of analytics
 * events for storage, or a static file. The callback form of Handle picks by path and answers
 * through `reply`; the blocking form wraps it in a promise. HandleAnalytics runs its checks in a
 * fixed order, then hands the parsed batch to the writer, whose completion callback sends the
 * answer later. Until OpenStore has opened a database, valid batches are answered with 503.
 */
#include "net/server/HttpRouter.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>

#include "net/JsonWriter.h"

namespace net {
namespace {

constexpr std::size_t MaxTrackedAddresses = 10000;

// Steady time feeds the token buckets, so setting the system clock neither refills nor starves
// them.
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

// "/health?x=1" gives "/health"; with neither mark present, find_first_of returns npos and the
// whole target is kept.
std::string PathOf(const std::string& target) { return target.substr(0, target.find_first_of("?#")); }

}  // namespace

// Keeps references to `settings` and `metrics`, so both must outlive the router. The service
// bucket reads this->clock because the parameter of the same name has been moved from by then;
// that needs `clock` declared before `serviceBucket`.
HttpRouter::HttpRouter(const ServerSettings& settings, ServerMetrics& metrics, Clock clock, WallClock wallClock)
    : settings(settings),
      metrics(metrics),
      clock(clock ? std::move(clock) : Clock(SteadyMs)),
      wallClock(wallClock ? std::move(wallClock) : WallClock(EpochMs)),
      staticFiles(settings.staticDir),
      serviceBucket(settings.analyticsServiceRate, settings.analyticsServiceBurst, this->clock()),
      writer(settings.analyticsQueue) {}

HttpRouter::~HttpRouter() = default;

bool HttpRouter::OpenStore(std::string& error) {
    // No path is a valid setup: the writer stays closed, and HandleAnalytics turns batches away
    // with 503.
    if (settings.databasePath.empty()) return true;
    AnalyticsStore::Cap cap;
    cap.maxBytes = settings.analyticsMaxBytes;
    cap.dropOldest = settings.analyticsDropOldest;
    return writer.Open(settings.databasePath, cap, error);
}

bool HttpRouter::ConstantTimeEquals(const std::string& a, const std::string& b) {
    // Every byte of the longer text is looked at, whatever matches.
    std::size_t n = std::max(a.size(), b.size());
    // Starting from the length difference keeps padding from hiding it: "ab" against "ab" plus a
    // zero byte compares equal byte for byte, but 2 ^ 3 = 1 already marks them different.
    unsigned diff = static_cast<unsigned>(a.size() ^ b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

// "Application/JSON ; charset=utf-8" is cut at the semicolon, trimmed and lowered to
// "application/json". `type` is compared as given, so callers pass it in lower case.
bool HttpRouter::IsMediaType(const std::string& contentType, std::string_view type) {
    std::string_view t = contentType;
    t = t.substr(0, t.find(';'));
    std::size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
    if (a == std::string_view::npos) return false;
    return Lower(std::string(t.substr(a, b - a + 1))) == type;
}

namespace {

// The host part of an authority ("name:port", "[::1]:port"), lower case.
std::string HostOf(const std::string& authority) {
    std::string a = Lower(authority);
    // The colons inside an IPv6 address are not port separators, so "[::1]:8080" is cut after the
    // bracket and gives "[::1]".
    if (!a.empty() && a[0] == '[') {
        std::size_t close = a.find(']');
        return close == std::string::npos ? a : a.substr(0, close + 1);
    }
    return a.substr(0, a.find(':'));
}

bool IsIpLiteral(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') return true;
    if (host.empty()) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

}  // namespace

bool HttpRouter::OriginAllowed(const std::string& origin, const std::string& host, const std::vector<std::string>& allowed,
                               const std::vector<std::string>& publicHosts) {
    if (origin.empty()) return true;
    std::string o = Lower(origin);
    for (const std::string& a : allowed)
        if (a == "*" || Lower(a) == o) return true;
    std::size_t scheme = o.find("://");
    if (scheme == std::string::npos || host.empty()) return false;
    std::string authority = o.substr(scheme + 3);
    if (authority != Lower(host)) return false;
    // The page is this service's own only if the name it was loaded by is
    // one the service answers to.
    std::string name = HostOf(host);
    if (IsIpLiteral(name) || name == "localhost") return true;
    for (const std::string& p : publicHosts)
        if (Lower(p) == name) return true;
    return false;
}

HttpResponse HttpRouter::Handle(const HttpRequest& request) {
    std::promise<HttpResponse> answer;
    auto future = answer.get_future();
    // The callback refers to the promise on this stack frame, which stays alive because get()
    // waits for the answer, even one from the writer's thread.
    Handle(request, [&answer](HttpResponse r) { answer.set_value(std::move(r)); });
    return future.get();
}

void HttpRouter::Handle(const HttpRequest& request, Reply reply) {
    ++metrics.httpRequests;
    std::string path = PathOf(request.target);
    bool get = request.method == "GET" || request.method == "HEAD";
    if (path == "/health") {
        if (!get) return reply(ErrorJson(405, "use GET"));
        std::string body;
        JsonWriter(body)
            .BeginObject()
            .Field("status", "ok")
            .Field("connections", static_cast<std::int64_t>(metrics.connectionsCurrent.load()))
            .Field("rooms", static_cast<std::int64_t>(metrics.roomsCurrent.load()))
            .EndObject();
        return reply(Json(200, std::move(body)));
    }
    if (path == "/metrics") {
        if (!get) return reply(ErrorJson(405, "use GET"));
        HttpResponse r;
        r.body = metrics.ToText();
        r.headers.emplace_back("Cache-Control", "no-store");
        return reply(std::move(r));
    }
    if (path == "/api/analytics/batch") return HandleAnalytics(request, reply);
    if (!get) return reply(ErrorJson(405, "method not allowed"));
    if (!staticFiles.Enabled()) {
        HttpResponse r;
        r.status = 404;
        r.body = "not found\n";
        return reply(std::move(r));
    }
    reply(staticFiles.Serve(request));
}

void HttpRouter::HandleAnalytics(const HttpRequest& request, Reply& reply) {
    if (request.method != "POST") return reply(ErrorJson(405, "use POST"));
    if (!settings.analyticsKey.empty() && !ConstantTimeEquals(request.Header("x-api-key"), settings.analyticsKey))
        return reply(ErrorJson(401, "missing or wrong X-Api-Key"));
    {
        std::lock_guard<std::mutex> lock(bucketsMutex);
        std::int64_t now = clock();
        // At 10000 tracked addresses, one not yet known empties the map, so memory stays bounded
        // and the others start again with new buckets. Known addresses do not trigger this.
        if (analyticsBuckets.size() >= MaxTrackedAddresses && !analyticsBuckets.count(request.remoteAddress))
            analyticsBuckets.clear();
        auto bucket =
            analyticsBuckets.try_emplace(request.remoteAddress, settings.analyticsRate, settings.analyticsBurst, now).first;
        // Tokens are taken before the body is looked at, so oversized and malformed batches use up
        // the rate too. A wrong key was turned away earlier and costs none.
        if (!bucket->second.TryTake(1, now)) return reply(ErrorJson(429, "too many batches; try again later"));
        // Addresses are cheap to change; the service as a whole takes no
        // more than its own rate either.
        if (!serviceBucket.TryTake(1, now)) return reply(ErrorJson(429, "too many batches; try again later"));
    }
    if (request.body.size() > AnalyticsBatch::MaxBodyBytes) return reply(ErrorJson(413, "body over 65536 bytes"));
    if (!IsMediaType(request.Header("content-type"), "application/json"))
        return reply(ErrorJson(400, "Content-Type must be application/json"));
    AnalyticsBatch batch;
    std::string error;
    if (!batch.Parse(request.body, error)) return reply(ErrorJson(400, error));
    if (!writer.IsOpen()) return reply(ErrorJson(503, "analytics storage is off"));
    auto events = static_cast<std::int64_t>(batch.Events().size());
    // Runs after this method has returned, so it holds its own copy of `reply`; a captured
    // reference would dangle.
    auto done = [this, events, reply](AnalyticsStore::Outcome outcome, const std::string&) {
        if (outcome == AnalyticsStore::Outcome::Full) return reply(ErrorJson(507, "analytics storage is full"));
        if (outcome != AnalyticsStore::Outcome::Stored) return reply(ErrorJson(500, "could not store the batch"));
        metrics.analyticsEventsStored += static_cast<std::uint64_t>(events);
        std::string body;
        JsonWriter(body).BeginObject().Field("accepted", events).EndObject();
        reply(Json(200, std::move(body)));
    };
    // When the batch is not taken, the answer is given here; `reply` still works because `done`
    // moved away only a copy.
    if (!writer.Submit(std::move(batch), wallClock(), std::move(done)))
        reply(ErrorJson(503, "too many batches waiting to be stored; try again later"));
}

}  // namespace net
