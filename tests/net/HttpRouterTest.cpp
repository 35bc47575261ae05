#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "net/server/HttpRouter.h"

namespace net {
namespace {

namespace fs = std::filesystem;

class HttpRouterTest : public ::testing::Test {
protected:
    HttpRouterTest() {
        folder = fs::temp_directory_path() / ("snakes-http-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "site" / "sub");
        std::ofstream(folder / "site" / "index.html") << "<h1>board</h1>";
        std::ofstream(folder / "site" / "game.wasm") << "wasm";
        std::ofstream(folder / "site" / ".secret") << "hidden";
        std::ofstream(folder / "outside.txt") << "outside";
        fs::create_symlink(folder / "outside.txt", folder / "site" / "sub" / "link.txt");
        settings.staticDir = (folder / "site").string();
        settings.databasePath = (folder / "events.db").string();
    }
    ~HttpRouterTest() override { fs::remove_all(folder); }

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
    HttpResponse Get(HttpRouter& router, std::string target) {
        HttpRequest r;
        r.method = "GET";
        r.target = std::move(target);
        return router.Handle(r);
    }
    std::int64_t clock = 0;
    fs::path folder;
    ServerSettings settings;
    ServerMetrics metrics;
};

const char* GoodBatch =
    R"({"version":1,"installId":"inst-1","events":[)"
    R"({"event":"LevelStart","ts":1766480000123,"params":{"userId":"Ann","mode":"SinglePlayer"}},)"
    R"({"event":"Quit","ts":1766480000999}]})";

TEST_F(HttpRouterTest, AGoodBatchIsStoredRowByRowWithItsParameters) {
    HttpRouter router(settings, metrics, [this] { return clock; }, [] { return std::int64_t{42}; });
    std::string error;
    ASSERT_TRUE(router.OpenStore(error)) << error;
    HttpResponse r = Post(router, GoodBatch);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"accepted":2})");

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(settings.databasePath.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT received_at, install_id, event, ts, params FROM events ORDER BY id", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(q, 0), 42);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)), "inst-1");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)), "LevelStart");
    EXPECT_EQ(sqlite3_column_int64(q, 3), 1766480000123);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 4)), R"({"mode":"SinglePlayer","userId":"Ann"})");
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 4)), "{}");
    EXPECT_EQ(sqlite3_step(q), SQLITE_DONE);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

TEST_F(HttpRouterTest, AnInvalidBatchIsRefusedWholeAndStoresNothing) {
    HttpRouter router(settings, metrics, [this] { return clock; });
    std::string error;
    ASSERT_TRUE(router.OpenStore(error));
    std::string many = R"({"version":1,"installId":"i","events":[)";
    for (int i = 0; i < 201; ++i) many += std::string(i ? "," : "") + R"({"event":"E","ts":1})";
    many += "]}";
    std::string params = "{";
    for (int i = 0; i < 33; ++i) params += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":\"v\"";
    params += "}";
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
        EXPECT_EQ(r.status, 400) << body.substr(0, 80);
        EXPECT_NE(r.body.find("\"error\""), std::string::npos);
    }
    AnalyticsStore check;
    ASSERT_TRUE(check.Open(settings.databasePath, error));
    EXPECT_EQ(check.CountEvents(), 0);
}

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
    EXPECT_EQ(Post(router, std::string(70000, ' '), "s3cret").status, 413);
    EXPECT_EQ(Post(router, GoodBatch, "s3cret").status, 429);
    clock += 1000;
    EXPECT_EQ(Post(router, GoodBatch, "s3cret").status, 200);
}

TEST_F(HttpRouterTest, HealthAndMetricsAnswer) {
    HttpRouter router(settings, metrics, [this] { return clock; });
    metrics.connectionsCurrent = 3;
    metrics.CountError("malformed");
    HttpResponse health = Get(router, "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, R"({"status":"ok","connections":3,"rooms":0})");
    HttpResponse page = Get(router, "/metrics");
    EXPECT_NE(page.body.find("snakes_connections_current 3\n"), std::string::npos);
    EXPECT_NE(page.body.find("snakes_errors_total{code=\"malformed\"} 1\n"), std::string::npos);
}

TEST_F(HttpRouterTest, StaticFilesNeverLeaveTheirFolder) {
    HttpRouter router(settings, metrics, [this] { return clock; });
    EXPECT_EQ(Get(router, "/").body, "<h1>board</h1>");
    EXPECT_EQ(Get(router, "/index.html?v=2").status, 200);
    HttpResponse wasm = Get(router, "/game.wasm");
    EXPECT_EQ(wasm.contentType, "application/wasm");
    for (const char* target : {"/../outside.txt", "/%2e%2e/outside.txt", "/sub/../../outside.txt", "/..%2foutside.txt",
                               "/sub/link.txt", "/.secret", "/%00", "/index.html%", "//etc/passwd", "/missing",
                               "relative", "/sub\\..\\..\\outside.txt"}) {
        HttpResponse r = Get(router, target);
        EXPECT_EQ(r.status, 404) << target;
        EXPECT_EQ(r.body.find("outside"), std::string::npos) << target;
    }
}

TEST(OriginCheck, BrowsersFromElsewhereAreRefusedUnlessAllowed) {
    const std::vector<std::string> none;
    EXPECT_TRUE(HttpRouter::OriginAllowed("", "127.0.0.1:7350", none)) << "not a browser";
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://127.0.0.1:7350", "127.0.0.1:7350", none)) << "its own page";
    EXPECT_TRUE(HttpRouter::OriginAllowed("HTTP://LocalHost:7350", "localhost:7350", none));
    EXPECT_FALSE(HttpRouter::OriginAllowed("http://evil.example", "127.0.0.1:7350", none));
    EXPECT_FALSE(HttpRouter::OriginAllowed("http://127.0.0.1:8000", "127.0.0.1:7350", none));
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://127.0.0.1:8000", "127.0.0.1:7350", {"http://127.0.0.1:8000"}));
    EXPECT_TRUE(HttpRouter::OriginAllowed("http://anything", "h", {"*"}));
}

TEST(ConstantTimeEquals, ComparesWholeTexts) {
    EXPECT_TRUE(HttpRouter::ConstantTimeEquals("key", "key"));
    EXPECT_FALSE(HttpRouter::ConstantTimeEquals("key", "kez"));
    EXPECT_FALSE(HttpRouter::ConstantTimeEquals("key", "key2"));
    EXPECT_FALSE(HttpRouter::ConstantTimeEquals("", "k"));
}

}  // namespace
}  // namespace net
