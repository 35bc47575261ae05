/*
 * Drives HttpRouter through its public calls, with no sockets or real time: a test builds a
 * request by hand, passes it to Handle and checks the answer. The fixture gives the router a
 * temporary site folder, a database path, shared metrics and a clock that moves only when a test
 * adds to it, so rate limits can be worked out exactly. Tests that post batches call OpenStore
 * first and then look into the database through a second connection, which shows what was really
 * stored and not just what was answered. The origin and key comparisons are static functions and
 * are tested without the fixture.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "net/server/HttpRouter.h"

namespace net {
namespace {

namespace fs = std::filesystem;

// The routers in these tests are locals of the test body, so they are gone before the fixture
// deletes the folder that holds their files.
class HttpRouterTest : public ::testing::Test {
protected:
    HttpRouterTest() {
        // Process id and test name together keep tests apart when several test processes run at
        // once.
        folder = fs::temp_directory_path() / ("snakes-http-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same process id has to go first, since
        // create_symlink below throws if the link already exists.
        fs::remove_all(folder);
        fs::create_directories(folder / "site" / "sub");
        // Each stream is a temporary that closes at the end of its statement, so the content is on
        // disk before a router looks for it.
        std::ofstream(folder / "site" / "index.html") << "<h1>board</h1>";
        std::ofstream(folder / "site" / "game.wasm") << "wasm";
        std::ofstream(folder / "site" / ".secret") << "hidden";
        std::ofstream(folder / "outside.txt") << "outside";
        // The link itself lies inside the site while its target does not, so a check on the text
        // of the path alone would let it through.
        fs::create_symlink(folder / "outside.txt", folder / "site" / "sub" / "link.txt");
        settings.staticDir = (folder / "site").string();
        settings.databasePath = (folder / "events.db").string();
    }
    ~HttpRouterTest() override { fs::remove_all(folder); }

    // An empty key sends no x-api-key header at all, rather than an empty one. The remote address
    // is fixed, so posts made through this helper count against the same client's rate.
    HttpResponse Post(HttpRouter& router, std::string body, std::string key = "") {
        HttpRequest r;
        r.method = "POST";
        r.target = "/api/analytics/batch";
        r.headers["content-type"] = "application/json";
        if (!key.empty()) r.headers["x-api-key"] = key;
        r.body = std::move(body);
        r.remoteAddress = "127.0.0.1";
        return router.Handle(r);
    }
    // What the client receives: a file the answer names is what the socket
    // layer streams as the body.
    HttpResponse Get(HttpRouter& router, std::string target, std::map<std::string, std::string> headers = {}) {
        HttpRequest r;
        r.method = "GET";
        r.target = std::move(target);
        r.headers = std::move(headers);
        HttpResponse answer = router.Handle(r);
        if (!answer.file.empty()) {
            // Binary mode keeps the byte count comparable with fileBytes on platforms that
            // translate line ends.
            std::ifstream in(answer.file, std::ios::binary);
            answer.body.assign(std::istreambuf_iterator<char>(in), {});
            // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot
            // be used in a function that returns one.
            EXPECT_EQ(answer.body.size(), answer.fileBytes);
        }
        return answer;
    }
    // Milliseconds: with a rate of 1 per second, adding 1000 earns one more batch. The lambdas
    // given to the routers read this field at each call, so a change takes effect at once.
    std::int64_t clock = 0;
    fs::path folder;
    ServerSettings settings;
    // Tests change this after the router is built and expect to see the change in its answers, so
    // router and test must share this one object.
    ServerMetrics metrics;
};

// Two events, one with parameters and one without. The row counts expected in other tests are two
// per accepted batch, so a change in the number of events here breaks them.
const char* GoodBatch =
    R"({"version":1,"installId":"inst-1","events":[)"
    R"({"event":"LevelStart","ts":1766480000123,"params":{"userId":"Ann","mode":"SinglePlayer"}},)"
    R"({"event":"Quit","ts":1766480000999}]})";

TEST_F(HttpRouterTest, AGoodBatchIsStoredRowByRowWithItsParameters) {
    // The fourth argument supplies the receive time; the fixed 42 must come back in received_at,
    // separate from the ts each event carries.
    HttpRouter router(settings, metrics, [this] { return clock; }, [] { return std::int64_t{42}; });
    std::string error;
    ASSERT_TRUE(router.OpenStore(error)) << error;
    HttpResponse r = Post(router, GoodBatch);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"accepted":2})");

    // The router still has the database open, so this second connection sees the rows only if they
    // were committed before Post returned.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(settings.databasePath.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT received_at, install_id, event, ts, params FROM events ORDER BY id", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(q, 0), 42);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)), "inst-1");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)), "LevelStart");
    EXPECT_EQ(sqlite3_column_int64(q, 3), 1766480000123);
    // The batch sends userId before mode; the stored text has its keys in alphabetical order.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 4)), R"({"mode":"SinglePlayer","userId":"Ann"})");
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    // Quit was sent without params and is stored as an empty object. A NULL column would give a
    // null pointer and fail here.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 4)), "{}");
    EXPECT_EQ(sqlite3_step(q), SQLITE_DONE);
    // The statement has to be finalized first, because sqlite3_close refuses to close a connection
    // that still has one.
    sqlite3_finalize(q);
    sqlite3_close(db);
}

TEST_F(HttpRouterTest, AnInvalidBatchIsRefusedWholeAndStoresNothing) {
    HttpRouter router(settings, metrics, [this] { return clock; });
    std::string error;
    ASSERT_TRUE(router.OpenStore(error));
    std::string many = R"({"version":1,"installId":"i","events":[)";
    // Each of the 201 events is well formed, so only their number can get this batch refused. The
    // conditional puts a comma before every event but the first.
    for (int i = 0; i < 201; ++i) many += std::string(i ? "," : "") + R"({"event":"E","ts":1})";
    many += "]}";
    std::string params = "{";
    // The same idea for parameters: 33 distinct keys with short values, where only the count is at
    // fault.
    for (int i = 0; i < 33; ++i) params += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":\"v\"";
    params += "}";
    // The entry with Ok and the SQL text matters most for the word "whole": its first event is
    // valid, so storing events one by one while checking them would leave a row behind and the
    // count at the end would not be 0.
    const std::vector<std::string> bad = {
        "not json",
        R"({"version":2,"installId":"i","events":[]})",
        R"({"version":1,"installId":"","events":[]})",
        R"({"version":1,"installId":")" + std::string(65, 'i') + R"(","events":[]})",
        R"({"version":1,"installId":"i","events":{}})",
        R"({"version":1,"installId":"i","events":[{"event":"Level Start","ts":1}]})",
        R"({"version":1,"installId":"i","events":[{"event":"E","ts":"1"}]})",
        R"({"version":1,"installId":"i","events":[{"event":"E","ts":1,"params":{"n":1}}]})",
        R"({"version":1,"installId":"i","events":[{"event":"E","ts":1,"params":{"k":")" + std::string(257, 'v') + R"("}}]})",
        R"({"version":1,"installId":"i","events":[{"event":"E","ts":1,"params":)" + params + "}]}",
        R"({"version":1,"installId":"i","events":[{"event":"Ok","ts":1},{"event":"E'); DROP TABLE events;--","ts":1}]})",
        many,
    };
    for (const std::string& body : bad) {
        clock += 1000;  // keep the rate limit out of it
        HttpResponse r = Post(router, body);
        // The cut to 80 characters keeps the failure message readable for the bodies that run to
        // thousands of characters.
        EXPECT_EQ(r.status, 400) << body.substr(0, 80);
        EXPECT_NE(r.body.find("\"error\""), std::string::npos);
    }
    AnalyticsStore check;
    ASSERT_TRUE(check.Open(settings.databasePath, error));
    EXPECT_EQ(check.CountEvents(), 0);
}

// With a burst of 2 and a rate of 1 per second, the 5000 ms pause would earn 5 batches but is
// capped at 2. The accepted batch spends one and the oversized one spends the other, so the next
// gets 429. Another 1000 ms earns exactly one more.
TEST_F(HttpRouterTest, TheKeyTheSizeAndTheRateAreEnforced) {
    settings.analyticsKey = "s3cret";
    settings.analyticsBurst = 2;
    settings.analyticsRate = 1;
    HttpRouter router(settings, metrics, [this] { return clock; });
    std::string error;
    ASSERT_TRUE(router.OpenStore(error));
    EXPECT_EQ(Post(router, GoodBatch).status, 401);
    EXPECT_EQ(Post(router, GoodBatch, "wrong").status, 401);
    clock += 5000;
    EXPECT_EQ(Post(router, GoodBatch, "s3cret").status, 200);
    // The body is only spaces and so not valid JSON either; 413 instead of 400 shows that size is
    // judged before content.
    EXPECT_EQ(Post(router, std::string(70000, ' '), "s3cret").status, 413);
    EXPECT_EQ(Post(router, GoodBatch, "s3cret").status, 429);
    clock += 1000;
    EXPECT_EQ(Post(router, GoodBatch, "s3cret").status, 200);
}

TEST_F(HttpRouterTest, HealthAndMetricsAnswer) {
    HttpRouter router(settings, metrics, [this] { return clock; });
    // Set after the router was built, so the pages must read the metrics when asked and not when
    // constructed.
    metrics.connectionsCurrent = 3;
    metrics.CountError("malformed");
    HttpResponse health = Get(router, "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, R"({"status":"ok","connections":3,"rooms":0})");
    HttpResponse page = Get(router, "/metrics");
    // The newline belongs to the searched text: without it, a value such as 30 would match as
    // well.
    EXPECT_NE(page.body.find("snakes_connections_current 3\n"), std::string::npos);
    EXPECT_NE(page.body.find("snakes_errors_total{code=\"malformed\"} 1\n"), std::string::npos);
}

TEST_F(HttpRouterTest, StaticFilesNeverLeaveTheirFolder) {
    HttpRouter router(settings, metrics, [this] { return clock; });
    EXPECT_EQ(Get(router, "/").body, "<h1>board</h1>");
    // The query is cut off before the file is looked up; otherwise a file named with "?v=2" would
    // be searched for and not found.
    EXPECT_EQ(Get(router, "/index.html?v=2").status, 200);
    HttpResponse wasm = Get(router, "/game.wasm");
    EXPECT_EQ(wasm.contentType, "application/wasm");
    // The targets try plain, percent-encoded and backslash ways up, a link, a hidden file, an
    // encoded NUL, a cut-off escape, a doubled slash and a path without a leading slash.
    // "/sub/../../outside.txt" goes up once to the site and once more to the folder around it,
    // where outside.txt really exists.
    for (const char* target : {"/../outside.txt", "/%2e%2e/outside.txt", "/sub/../../outside.txt", "/..%2foutside.txt",
                               "/sub/link.txt", "/.secret", "/%00", "/index.html%", "//etc/passwd", "/missing",
                               "relative", "/sub\\..\\..\\outside.txt"}) {
        HttpResponse r = Get(router, target);
        EXPECT_EQ(r.status, 404) << target;
        // The outside file contains this very word, so its content would show here. Several
        // targets contain it too, which means the 404 body must not repeat the requested path.
        EXPECT_EQ(r.body.find("outside"), std::string::npos) << target;
    }
}

// The arguments are the Origin header, the Host header and the list of extra allowed origins.
// Without an entry in the list, a non-empty origin has to match the host.
TEST(OriginCheck, BrowsersFromElsewhereAreRefusedUnlessAllowed) {
    const std::vector<std::string> none;
    EXPECT_TRUE(HttpRouter::OriginAllowed("", "127.0.0.1:7350", none)) << "not a browser";
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://127.0.0.1:7350", "127.0.0.1:7350", none)) << "its own page";
    // Scheme and host are compared without regard to case.
    EXPECT_TRUE(HttpRouter::OriginAllowed("HTTP://LocalHost:7350", "localhost:7350", none));
    EXPECT_FALSE(HttpRouter::OriginAllowed("http://evil.example", "127.0.0.1:7350", none));
    // The port is part of the origin, so another server on the same machine counts as foreign
    // until it is listed, as in the next check.
    EXPECT_FALSE(HttpRouter::OriginAllowed("http://127.0.0.1:8000", "127.0.0.1:7350", none));
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://127.0.0.1:8000", "127.0.0.1:7350", {"http://127.0.0.1:8000"}));
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://anything", "h", {"*"}));
}

TEST(ConstantTimeEquals, ComparesWholeTexts) {
    EXPECT_TRUE(HttpRouter::ConstantTimeEquals("key", "key"));
    EXPECT_FALSE(HttpRouter::ConstantTimeEquals("key", "kez"));
    // The first text is a prefix of the second; comparing only up to the shorter length would call
    // them equal.
    EXPECT_FALSE(HttpRouter::ConstantTimeEquals("key", "key2"));
    EXPECT_FALSE(HttpRouter::ConstantTimeEquals("", "k"));
}

TEST_F(HttpRouterTest, TheMediaTypeMustBeJsonExactlyNotAPrefix) {
    HttpRouter router(settings, metrics, [this] { return clock; });
    std::string error;
    ASSERT_TRUE(router.OpenStore(error)) << error;
    struct Case {
        const char* type;
        int status;
    };
    // The first two types begin with "application/json" and would pass a prefix test. The accepted
    // ones show that case, surrounding spaces and parameters after the semicolon do not matter.
    for (const Case& c : {Case{"application/jsonx", 400}, Case{"application/json-patch+json", 400}, Case{"text/json", 400},
                          Case{"", 400}, Case{"application/json", 200}, Case{"Application/JSON; charset=utf-8", 200},
                          Case{" application/json ;charset=UTF-8", 200}}) {
        // Time for a fresh batch each round, so that a 429 cannot take the place of the expected
        // status.
        clock += 1000;
        HttpRequest r;
        r.method = "POST";
        r.target = "/api/analytics/batch";
        r.headers["content-type"] = c.type;
        r.body = GoodBatch;
        r.remoteAddress = "127.0.0.1";
        EXPECT_EQ(router.Handle(r).status, c.status) << "'" << c.type << "'";
    }
    AnalyticsStore check;
    ASSERT_TRUE(check.Open(settings.databasePath, error));
    // Three of the seven types are accepted, with two events each; the refused ones leave no rows.
    EXPECT_EQ(check.CountEvents(), 2 * 3);
}

// Changing the source address gets a client a fresh bucket of its own; the
// service's own bucket bounds all of them together.
TEST_F(HttpRouterTest, BatchesFromChangingAddressesAreBoundedByTheServiceWideRate) {
    // Well above what one address sends here, so the per-address limit cannot be the cause of a
    // 429.
    settings.analyticsBurst = 20;
    // Three batches use up the service's burst, so the fourth and fifth are refused although their
    // addresses are new. The 1000 ms pause earns one batch, which the sixth address takes, leaving
    // none for the seventh.
    settings.analyticsServiceBurst = 3;
    settings.analyticsServiceRate = 1;
    HttpRouter router(settings, metrics, [this] { return clock; });
    std::string error;
    ASSERT_TRUE(router.OpenStore(error)) << error;
    auto postFrom = [&](const std::string& address) {
        HttpRequest r;
        r.method = "POST";
        r.target = "/api/analytics/batch";
        r.headers["content-type"] = "application/json";
        r.body = GoodBatch;
        r.remoteAddress = address;
        return router.Handle(r).status;
    };
    EXPECT_EQ(postFrom("10.0.0.1"), 200);
    EXPECT_EQ(postFrom("10.0.0.2"), 200);
    EXPECT_EQ(postFrom("10.0.0.3"), 200);
    EXPECT_EQ(postFrom("10.0.0.4"), 429);
    EXPECT_EQ(postFrom("10.0.0.5"), 429);
    clock += 1000;  // one batch a second for the whole service
    EXPECT_EQ(postFrom("10.0.0.6"), 200);
    EXPECT_EQ(postFrom("10.0.0.7"), 429);
    AnalyticsStore check;
    ASSERT_TRUE(check.Open(settings.databasePath, error));
    // The batches from .1, .2, .3 and .6 were accepted, two events each.
    EXPECT_EQ(check.CountEvents(), 2 * 4);
}

// The writer stores on a thread of its own; while the database is held by
// someone else, batches wait in a bounded queue and the ones beyond it are
// refused at once with 503 instead of piling up.
TEST_F(HttpRouterTest, BatchesBeyondTheWritersQueueAreRefusedAtOnce) {
    settings.analyticsQueue = 1;
    HttpRouter router(settings, metrics, [this] { return clock; });
    std::string error;
    // The store has to be open before the exclusive transaction below starts, or opening it would
    // run into the lock itself.
    ASSERT_TRUE(router.OpenStore(error)) << error;

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(settings.databasePath.c_str(), &holder), SQLITE_OK);
    // An exclusive transaction keeps other connections from writing, so the writer is stuck on its
    // first batch until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::mutex mutex;
    std::condition_variable answered;
    std::vector<int> statuses;
    const int sent = 4;
    for (int i = 0; i < sent; ++i) {
        HttpRequest r;
        r.method = "POST";
        r.target = "/api/analytics/batch";
        r.headers["content-type"] = "application/json";
        r.body = GoodBatch;
        r.remoteAddress = "127.0.0.1";
        // This form of Handle gives its answer through a callback, which may run on the writer's
        // thread; the mutex guards statuses for that reason. The callback captures locals by
        // reference, so the test waits for all the answers before it ends.
        router.Handle(r, [&](HttpResponse response) {
            std::lock_guard<std::mutex> lock(mutex);
            statuses.push_back(response.status);
            answered.notify_all();
        });
    }
    std::size_t refused;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted straight after the loop and before the lock is released, so the refusals must
        // already have arrived, without waiting for the database.
        refused = static_cast<std::size_t>(std::count(statuses.begin(), statuses.end(), 503));
        // Nothing was stored while the database was held, and at most one
        // batch was taken by the writer besides the one queued.
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 0);
    }
    // Of 4 batches, one may be with the writer and one in the queue, which leaves 2 refused. If
    // the writer has not picked up the first one yet, the queue is full sooner and 3 are refused,
    // hence "at least".
    EXPECT_GE(refused, static_cast<std::size_t>(sent - 2));
    // Releases the database so that the writer can finish what it holds; the transaction itself
    // changed nothing.
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is also checked before waiting, so answers that came before this point are
        // not missed.
        ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(30), [&] { return statuses.size() == sent; }));
    }
    // Safe to read without the mutex: all four answers are in, so no callback is left to change
    // the list.
    std::size_t stored = static_cast<std::size_t>(std::count(statuses.begin(), statuses.end(), 200));
    // Every batch not refused at once must end as stored, such as 2 and 2 or 1 and 3; an accepted
    // batch that failed later would break the sum.
    EXPECT_EQ(stored + refused, static_cast<std::size_t>(sent));
    AnalyticsStore check;
    ASSERT_TRUE(check.Open(settings.databasePath, error));
    EXPECT_EQ(check.CountEvents(), static_cast<std::int64_t>(2 * stored));
}

// A batch of `events` events whose parameters make each row about 300 bytes.
std::string FatBatch(int first, int events) {
    // Event names continue across batches: FatBatch(50, 50) gives E50 to E99, so no name repeats
    // when each call starts where the last one ended.
    std::string body = R"({"version":1,"installId":"fat","events":[)";
    for (int i = 0; i < events; ++i)
        body += std::string(i ? "," : "") + R"({"event":"E)" + std::to_string(first + i) + R"(","ts":1,"params":{"p":")" +
                std::string(250, 'x') + R"("}})";
    return body + "]}";
}

TEST_F(HttpRouterTest, TheDatabaseStaysUnderItsCapDroppingTheOldestOrRefusing) {
    for (bool dropOldest : {true, false}) {
        // The second round needs an empty database at the same path. The first round's router and
        // connections are locals of the loop body and are closed by now; in the first round there
        // is no file, which remove accepts.
        fs::remove(settings.databasePath);
        settings.analyticsMaxBytes = 256 * 1024;
        settings.analyticsDropOldest = dropOldest;
        // Takes the service-wide rate out of play, while the clock step in the loop does the same
        // for the single address, so only the size cap can refuse a batch.
        settings.analyticsServiceBurst = 1e6;
        HttpRouter router(settings, metrics, [this] { return clock; });
        std::string error;
        ASSERT_TRUE(router.OpenStore(error)) << error;
        int refusedFull = 0, last = 0;
        for (int batch = 0; batch < 100; ++batch) {
            // One second a batch keeps the per-address bucket from running dry over 100 batches.
            clock += 1000;
            HttpRequest r;
            r.method = "POST";
            r.target = "/api/analytics/batch";
            r.headers["content-type"] = "application/json";
            r.body = FatBatch(batch * 50, 50);  // about 15 KB of rows a batch, 1.5 MB in all
            r.remoteAddress = "127.0.0.1";
            int status = router.Handle(r).status;
            // 507 is the one refusal allowed here; any other status but 200 ends the test.
            if (status == 507) ++refusedFull;
            else ASSERT_EQ(status, 200) << "batch " << batch;
            if (status == 200) last = batch;
        }
        AnalyticsStore check;
        ASSERT_TRUE(check.Open(settings.databasePath, error));
        EXPECT_LE(fs::file_size(settings.databasePath), settings.analyticsMaxBytes) << dropOldest;
        EXPECT_GT(check.CountEvents(), 0);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(settings.databasePath.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        // An aggregate query returns one row even for an empty table, with MIN as NULL, which
        // reads as 0. Both checks on the oldest id would then fail, so an emptied table cannot
        // pass.
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT MIN(id), MAX(event) FROM events", -1, &q, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        std::int64_t oldest = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        sqlite3_close(db);
        if (dropOldest) {
            // Every batch was taken; the first ones made room for the last.
            EXPECT_EQ(refusedFull, 0);
            // The batches are numbered from 0, so 99 means the very last one was still accepted.
            EXPECT_EQ(last, 99);
            // Ids start at 1; a higher minimum shows that the earliest rows were the ones deleted.
            EXPECT_GT(oldest, 1);
        } else {
            // What was stored stays; new batches are refused once it is full.
            EXPECT_GT(refusedFull, 0);
            EXPECT_EQ(oldest, 1);
        }
    }
}

TEST_F(HttpRouterTest, StaticFilesCarryTheirTypesCacheRulesAndPrecompressedCopies) {
    std::ofstream(folder / "site" / "app.webmanifest") << "{}";
    std::ofstream(folder / "site" / "icon.svg") << "<svg/>";
    std::ofstream(folder / "site" / "icon.png") << "png";
    // The three copies hold different plain texts instead of compressed data, so the body alone
    // tells which file was chosen.
    std::ofstream(folder / "site" / "snakes.3f9a1c2e.js") << "plain js";
    std::ofstream(folder / "site" / "snakes.3f9a1c2e.js.gz") << "gzip js";
    std::ofstream(folder / "site" / "snakes.3f9a1c2e.js.br") << "brotli js";
    // The wasm file gets a gzip copy but no brotli one, for the fallback tested further down.
    std::ofstream(folder / "site" / "game.wasm.gz") << "gzip wasm";
    HttpRouter router(settings, metrics, [this] { return clock; });
    auto header = [](const HttpResponse& r, const std::string& name) {
        for (const auto& [n, v] : r.headers)
            if (n == name) return v;
        // Both returns of the lambda must have the same type, so a missing header gives an empty
        // std::string and not a literal.
        return std::string();
    };
    struct TypeCase {
        const char* target;
        const char* type;
    };
    for (const TypeCase& c : {TypeCase{"/", "text/html; charset=utf-8"}, TypeCase{"/game.wasm", "application/wasm"},
                              TypeCase{"/snakes.3f9a1c2e.js", "text/javascript; charset=utf-8"},
                              TypeCase{"/app.webmanifest", "application/manifest+json"},
                              TypeCase{"/icon.svg", "image/svg+xml"}, TypeCase{"/icon.png", "image/png"}})
        EXPECT_EQ(Get(router, c.target).contentType, c.type) << c.target;

    // The page itself is checked again on every visit; hashed names never change.
    HttpResponse page = Get(router, "/index.html");
    EXPECT_EQ(header(page, "Cache-Control"), "no-cache");
    HttpResponse hashed = Get(router, "/snakes.3f9a1c2e.js");
    // 31536000 seconds is 365 days. That is only right for a name that changes with the content,
    // since a browser will not ask again in that time.
    EXPECT_EQ(header(hashed, "Cache-Control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(header(Get(router, "/game.wasm"), "Cache-Control"), "no-cache");
    EXPECT_EQ(header(Get(router, "/icon.png"), "Cache-Control"), "no-cache") << "no hash in the name";

    // Precompressed copies go to the browsers that accept them, plain to the rest.
    EXPECT_EQ(hashed.body, "plain js");
    // Sent with the plain answer too: a cache in between must know that the body depends on
    // Accept-Encoding, or it could hand one client's encoding to another.
    EXPECT_EQ(header(hashed, "Vary"), "Accept-Encoding");
    // Brotli wins although gzip is listed first, so the order in the header does not decide.
    HttpResponse br = Get(router, "/snakes.3f9a1c2e.js", {{"accept-encoding", "gzip, deflate, br"}});
    EXPECT_EQ(br.body, "brotli js");
    EXPECT_EQ(header(br, "Content-Encoding"), "br");
    // The type is that of the script, not of the .br file that was actually read.
    EXPECT_EQ(br.contentType, "text/javascript; charset=utf-8");
    HttpResponse gz = Get(router, "/snakes.3f9a1c2e.js", {{"accept-encoding", "gzip"}});
    EXPECT_EQ(gz.body, "gzip js");
    EXPECT_EQ(header(gz, "Content-Encoding"), "gzip");
    // A quality of 0 means "not acceptable", so looking for "br" in the header text is not enough.
    EXPECT_EQ(Get(router, "/snakes.3f9a1c2e.js", {{"accept-encoding", "br;q=0, gzip"}}).body, "gzip js");
    EXPECT_EQ(Get(router, "/snakes.3f9a1c2e.js", {{"accept-encoding", "identity"}}).body, "plain js");
    // Both encodings are accepted but only the gzip copy exists, so the choice also depends on
    // which files are there.
    HttpResponse wasm = Get(router, "/game.wasm", {{"accept-encoding", "br, gzip"}});
    EXPECT_EQ(wasm.body, "gzip wasm");
    EXPECT_EQ(wasm.contentType, "application/wasm");

    // A page asked for again with its tag costs no body.
    std::string tag = header(page, "ETag");
    // Without a tag the conditional request below would test nothing.
    ASSERT_FALSE(tag.empty());
    HttpResponse again = Get(router, "/index.html", {{"if-none-match", tag}});
    EXPECT_EQ(again.status, 304);
    // Get fills the body from any file the answer names, so file and body both have to be empty to
    // show that nothing is sent.
    EXPECT_TRUE(again.file.empty());
    EXPECT_TRUE(again.body.empty());
}

TEST(OriginCheck, AnOwnOriginCountsOnlyOnANameTheServiceAnswersTo) {
    const std::vector<std::string> none;
    const std::vector<std::string> hosts = {"snakes.example.org"};
    // A page on a name rebound to this machine sends matching Origin and Host.
    EXPECT_FALSE(HttpRouter::OriginAllowed("http://evil.example:7350", "evil.example:7350", none, hosts));
    // With no host names given, a matching Origin and Host are still not enough for an ordinary
    // name; localhost and literal addresses pass further down.
    EXPECT_FALSE(HttpRouter::OriginAllowed("http://evil.example:7350", "evil.example:7350", none));
    EXPECT_TRUE(HttpRouter::OriginAllowed("https://snakes.example.org", "snakes.example.org", none, hosts));
    // The configured name has no port, yet it matches a Host with one, and case is ignored.
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://Snakes.Example.org:7350", "snakes.example.org:7350", none, hosts));
    // Here the Origin is the service's own name but the Host is not, so the two do not match.
    EXPECT_FALSE(HttpRouter::OriginAllowed("https://snakes.example.org", "other.example.org", none, hosts));
    // Addresses cannot be rebound: a phone on the local network opens the IP.
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://192.168.1.20:7350", "192.168.1.20:7350", none));
    // An IPv6 address contains colons itself, so the port has to be split off after the closing
    // bracket.
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://[::1]:7350", "[::1]:7350", none));
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://localhost:7350", "localhost:7350", none));
    // This host starts like an IP address but is a name, so the whole host must be an address for
    // the exception to apply.
    EXPECT_FALSE(HttpRouter::OriginAllowed("http://192.168.1.20.evil.example:7350", "192.168.1.20.evil.example:7350", none));
    // Allowed origins are allowed whatever the Host.
    EXPECT_TRUE(HttpRouter::OriginAllowed("https://game.example.net", "evil.example", {"https://game.example.net"}, hosts));
}

}  // namespace
}  // namespace net
