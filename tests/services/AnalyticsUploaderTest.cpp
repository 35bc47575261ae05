/*
 * Tests how events are batched, sent, retried and remembered, with a fake transport in place of
 * the network. Events are queued with Enqueue, and nothing moves until Poll is called with the
 * current time, so the tests decide what time it is. One Poll sends a batch and a later one takes
 * the answer, which is why many tests call Poll twice with the same time. The wire object is
 * shared between test and transport: it collects the requests and hands out the scripted answers.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ServicesTestSupport.h"
#include "engine/Log.h"
#include "services/AnalyticsUploader.h"

namespace {

// Records what would go on the wire and answers as the test says.
struct FakeTransport : AnalyticsTransport {
    // Kept apart from the transport because the uploader takes ownership of that. The test can
    // still read the requests after the uploader is gone.
    struct Shared {
        std::vector<Request> sent;
        std::deque<Response> answers;
        bool holdAnswers = false;
    };
    std::shared_ptr<Shared> shared;
    bool inFlight = false;

    explicit FakeTransport(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    bool Send(Request r) override {
        // Only one request may be under way. A second one is turned down until the answer to the
        // first has been taken.
        if (inFlight) return false;
        shared->sent.push_back(std::move(r));
        inFlight = true;
        return true;
    }
    std::optional<Response> TakeResponse() override {
        if (!inFlight || shared->holdAnswers) return std::nullopt;
        inFlight = false;
        // With no scripted answer left the server accepts, so a test needs to list only the
        // answers that matter to it.
        if (shared->answers.empty()) return Response{200, "{\"accepted\":1}", "", true};
        Response r = shared->answers.front();
        shared->answers.pop_front();
        return r;
    }
    bool Busy() const override { return inFlight; }
};

struct Uploads : ::testing::Test {
    std::shared_ptr<FakeTransport::Shared> wire = std::make_shared<FakeTransport::Shared>();
    engine::LogCapture log;
    servicestest::TempDir dir;
    uint64_t seq = 0;

    std::unique_ptr<AnalyticsUploader> Make(size_t batch = 3, double flush = 10, std::string cursorDir = "") {
        AnalyticsUploader::Options o;
        o.endpoint = "http://127.0.0.1:8080";
        o.batchSize = batch;
        o.flushSeconds = flush;
        o.cursorDirectory = std::move(cursorDir);
        auto u = std::make_unique<AnalyticsUploader>(o, std::make_unique<FakeTransport>(wire));
        u->SetInstallId("install-1");
        u->SetApiKey("key-1");
        return u;
    }
    AnalyticsEventLog::Entry Event(const std::string& name) {
        AnalyticsEventLog::Entry e;
        // Numbers and times follow the fixture's counter: the first event has seq 1 and ts 1001.
        e.seq = ++seq;
        e.ts = 1000 + static_cast<int64_t>(seq);
        e.event = name;
        e.params = {{"userId", "u"}, {"mode", "SinglePlayer"}};
        return e;
    }
    // Parsing runs without exceptions, so a bad body gives a discarded value that the test can
    // check for.
    nlohmann::json Body(size_t i) { return nlohmann::json::parse(wire->sent.at(i).body, nullptr, false); }
    static std::string Header(const AnalyticsTransport::Request& r, const std::string& name) {
        for (auto& [k, v] : r.headers)
            if (k == name) return v;
        return "";
    }
};

}  // namespace

TEST_F(Uploads, ABatchLeavesWhenFullInTheAgreedFormatWithTheKeyHeader) {
    auto u = Make(3);
    u->Enqueue(Event("LevelStart"));
    u->Enqueue(Event("LevelStart"));
    u->Poll(1);
    EXPECT_TRUE(wire->sent.empty()) << "two of three wait";
    u->Enqueue(Event("Game_Complete_Successfully"));
    u->Poll(1.1);
    ASSERT_EQ(wire->sent.size(), 1u);
    const auto& r = wire->sent[0];
    EXPECT_EQ(r.url, "http://127.0.0.1:8080/api/analytics/batch");
    EXPECT_EQ(Header(r, "X-Api-Key"), "key-1");
    EXPECT_EQ(Header(r, "Content-Type"), "application/json");
    nlohmann::json b = Body(0);
    ASSERT_FALSE(b.is_discarded());
    EXPECT_EQ(b.value("version", 0), 1);
    EXPECT_EQ(b.value("installId", ""), "install-1");
    ASSERT_EQ(b["events"].size(), 3u);
    EXPECT_EQ(b["events"][2].value("event", ""), "Game_Complete_Successfully");
    EXPECT_EQ(b["events"][0].value("ts", 0), 1001);
    EXPECT_EQ(b["events"][0]["params"].value("mode", ""), "SinglePlayer");
    // Events stay in the queue until their answer is taken. Only this poll sees the 200, empties
    // the queue and moves SentSeq to 3.
    u->Poll(1.2);
    EXPECT_EQ(u->Queued(), 0u);
    EXPECT_EQ(u->SentSeq(), 3u);
}

TEST_F(Uploads, AFewEventsLeaveOnceTheOldestHasWaitedTheFlushTime) {
    auto u = Make(50, 10);
    // This sets the uploader's clock to 100 before the event is queued. The event is then due at
    // 110: not yet at 109.9, but at 110.1.
    u->Poll(100);
    u->Enqueue(Event("LevelStart"));
    u->Poll(109.9);
    EXPECT_TRUE(wire->sent.empty());
    u->Poll(110.1);
    EXPECT_EQ(wire->sent.size(), 1u);
}

TEST_F(Uploads, TheServersAnswersDecideWhatHappensToTheBatch) {
    struct Case {
        int status;
        size_t queuedAfter;  // of 4 events in batches of 4
        bool stopped;
        bool retryLater;
        size_t limitAfter;
    };
    // A 400 drops the batch just as a 200 does, since sending the same bytes again would not help.
    // A 413 keeps the events but halves the limit from 4 to 2, 401 and 403 stop uploads with the
    // events kept, and 429, 500 and no connection (status 0) wait for a later try.
    const Case cases[] = {
        {200, 0, false, false, 4}, {400, 0, false, false, 4}, {413, 4, false, false, 2},
        {401, 4, true, false, 4},  {403, 4, true, false, 4},  {429, 4, false, true, 4},
        {500, 4, false, true, 4},  {0, 4, false, true, 4},
    };
    for (const Case& c : cases) {
        // A new wire for each case, set before Make hands it to the transport, so no answer or
        // request is left over from the case before.
        wire = std::make_shared<FakeTransport::Shared>();
        wire->answers.push_back({c.status, "", c.status == 0 ? "cannot connect" : "", true});
        auto u = Make(4);
        for (int i = 0; i < 4; ++i) u->Enqueue(Event("LevelStart"));
        u->Poll(1);
        u->Poll(1);
        EXPECT_EQ(u->Queued(), c.queuedAfter) << c.status;
        EXPECT_EQ(u->Stopped(), c.stopped) << c.status;
        EXPECT_EQ(u->RetryAt() > 1, c.retryLater) << c.status;
        EXPECT_EQ(u->CurrentBatchLimit(), c.limitAfter) << c.status;
    }
}

TEST_F(Uploads, RetriesWaitLongerEachTimeUpToFiveMinutes) {
    // More answers than the eight rounds use, so the default 200 never cuts the series short.
    for (int i = 0; i < 12; ++i) wire->answers.push_back({503, "", "", true});
    auto u = Make(1);
    u->Enqueue(Event("LevelStart"));
    double now = 0;
    std::vector<double> waits;
    for (int i = 0; i < 8; ++i) {
        u->Poll(now);  // sends
        u->Poll(now);  // takes the 503
        waits.push_back(u->RetryAt() - now);
        // The clock jumps exactly to the retry time, so this also checks that a retry is due at
        // that moment and not just after it.
        now = u->RetryAt();
    }
    // The wait starts at 5 s and doubles. After 160 the next would be 320, which is cut to 300 and
    // stays there.
    EXPECT_EQ(waits, (std::vector<double>{5, 10, 20, 40, 80, 160, 300, 300}));
    EXPECT_EQ(wire->sent.size(), 8u);
}

TEST_F(Uploads, ARefusedSingleEventIsDroppedAfterHalvingDownToOne) {
    for (int i = 0; i < 3; ++i) wire->answers.push_back({413, "", "", true});
    auto u = Make(4);
    for (int i = 0; i < 4; ++i) u->Enqueue(Event("LevelStart"));
    // The clock stands still for all the polls, so a 413 must lead to a smaller batch at once,
    // without a waiting time.
    for (int i = 0; i < 20; ++i) u->Poll(1);
    // 4 -> 2 -> 1 -> the single one is dropped; the other three then go.
    EXPECT_EQ(u->Queued(), 0u);
    EXPECT_TRUE(log.Contains("refused a single event as too large"));
}

TEST_F(Uploads, WhatWasSentIsRememberedSoTheNextRunSendsOnlyTheRest) {
    AnalyticsEventLog record;
    std::string error;
    ASSERT_TRUE(record.Open(dir.path, 64 * 1024, error));
    for (int i = 0; i < 5; ++i) {
        auto e = Event("LevelStart");
        record.Append(e, error);
    }
    {
        // The uploader keeps its position in the same folder as the record. The next uploader
        // reads it there, although it shares nothing else with this one.
        auto u = Make(3, 10, dir.path);
        u->Resume(record);
        // Nothing has been sent yet, so Resume queues all five events of the record.
        EXPECT_EQ(u->Queued(), 5u);
        wire->holdAnswers = false;
        u->Poll(1);  // three go
        u->Poll(1);  // and are accepted
        EXPECT_EQ(u->SentSeq(), 3u);
    }
    wire->sent.clear();
    auto next = Make(3, 10, dir.path);
    next->Resume(record);
    // Five recorded less three accepted leaves events 4 and 5.
    EXPECT_EQ(next->Queued(), 2u);
    // Two events do not fill a batch of three and no flush time has passed, so only their being
    // left over makes them leave on the first poll.
    next->Poll(1);
    ASSERT_EQ(wire->sent.size(), 1u) << "left over from the last run: sent at once";
    EXPECT_EQ(Body(0)["events"].size(), 2u);
}

TEST_F(Uploads, EndpointsBecomeBatchUrlsOrAreRefused) {
    struct Case {
        const char* endpoint;
        const char* url;
    };
    // A bare host gets the standard path, with or without a closing slash, while a path of its own
    // is kept. An empty result means refused: another scheme than http, no host, or a space or
    // line break, which cannot stand in a request's URL.
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/analytics/batch"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/api/analytics/batch"},
        {"http://example.org/custom/path", "http://example.org/custom/path"},
        {"https://example.org", ""},
        {"ftp://x", ""},
        {"http://", ""},
        {"http://host/a b", ""},
        {"http://host/\r\nX-Evil: 1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AnalyticsUploader::BatchUrl(c.endpoint), c.url) << c.endpoint;
}

TEST_F(Uploads, WithoutATransportUploadsAreOffAndSaySo) {
    AnalyticsUploader::Options o;
    o.endpoint = "http://127.0.0.1:1";
    // Without a transport the uploader is stopped from the start and does not queue events, so
    // they cannot pile up in memory.
    AnalyticsUploader u(o, nullptr);
    EXPECT_TRUE(u.Stopped());
    u.Enqueue(Event("LevelStart"));
    EXPECT_EQ(u.Queued(), 0u);
    EXPECT_TRUE(log.Contains("cannot send batches"));
}
