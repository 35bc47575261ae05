/*
 * Tests the rules the shared analytics object applies before it keeps an event: a session must
 * have started, the name must be valid, and the parameters are cut to the limits and repaired.
 * Each test logs through LogEvent, then checks the returned status and what reached the event log.
 */
#include <gtest/gtest.h>

#include <string>

#include "ServicesTestSupport.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Utf8.h"
#include "services/AnalyticsSdk.h"

using engine::Engine;
using Status = AnalyticsSdk::RecordStatus;

namespace {

struct Sdk : ::testing::Test {
    Engine engine;
    engine::LogCapture log;
    servicestest::TempDir dir;
    AnalyticsSdk* sdk = nullptr;

    // The folder is set before the first SharedInstance call, which is where this engine's shared
    // object comes from.
    Sdk() {
        servicestest::PlaceConfig(engine).analytics.eventsDirectory = dir.path;
        sdk = &AnalyticsSdk::SharedInstance(engine);
    }
    AnalyticsEventLog::Entry Last() {
        auto entries = sdk->EventLog().ReadAfter(0, 1000);
        return entries.empty() ? AnalyticsEventLog::Entry{} : entries.back();
    }
};

}  // namespace

TEST_F(Sdk, EventsBeforeTheSessionStartsAreRefused) {
    EXPECT_EQ(sdk->LogEvent("LevelStart"), Status::SessionNotStarted);
    EXPECT_TRUE(sdk->EventLog().ReadAfter(0, 10).empty());
}

TEST_F(Sdk, EventNamesAreLettersDigitsAndUnderscores) {
    sdk->StartSession("");
    EXPECT_EQ(sdk->LogEvent("Game_Complete_Successfully"), Status::Recorded);
    for (const char* bad : {"", "Level Start", "Level\nStart", "Lévél"})
        EXPECT_EQ(sdk->LogEvent(bad), Status::InvalidEvent) << bad;
    // These are all allowed letters, so the name is refused for its length alone.
    EXPECT_EQ(sdk->LogEvent(std::string(65, 'a')), Status::InvalidEvent);
    EXPECT_EQ(sdk->EventLog().ReadAfter(0, 10).size(), 1u);
}

TEST_F(Sdk, ParametersAreHeldToTheLimitsTheEndpointAccepts) {
    sdk->StartSession("");
    AnalyticsParams many;
    for (int i = 0; i < 30; ++i) many.emplace_back("k" + std::to_string(i), "v");
    // 300 bytes of two-byte characters: cut at 256 bytes, on a character boundary.
    std::string longValue;
    for (int i = 0; i < 150; ++i) longValue += "\xC3\xA9";
    many[0].second = longValue;
    // The nameless parameter takes up none of the 25 places: k0 and k2 to k25 are kept, and the
    // rest are cut.
    many[1].first = "";
    EXPECT_EQ(sdk->LogEvent("LevelStart", many), Status::Recorded);
    auto e = Last();
    EXPECT_EQ(e.params.size(), AnalyticsSdk::MaxParams);
    EXPECT_EQ(e.params[0].second.size(), 256u);
    EXPECT_TRUE(engine::utf8::IsValid(e.params[0].second));
    EXPECT_EQ(e.params[1].first, "k2") << "the nameless one is dropped";
    EXPECT_TRUE(log.Contains("has more than 25 parameters"));
}

TEST_F(Sdk, TextThatIsNotUtf8IsRepairedBeforeItIsKept) {
    sdk->StartSession("");
    sdk->LogEvent("LevelStart", {{"name", std::string("Ann\xFF")}});
    // The byte FF never occurs in UTF-8. It is replaced by U+FFFD, which is the three bytes EF BF
    // BD.
    EXPECT_EQ(Last().params[0].second, "Ann\xEF\xBF\xBD");
}

TEST_F(Sdk, TheSessionObjectIsSharedAndKeptAcrossSceneLoads) {
    engine.RegisterScene("A", [](Engine&) {});
    engine.LoadScene("A");
    engine.Tick(0.016);
    // Compares addresses, so an equal but newly made object would fail.
    EXPECT_EQ(&AnalyticsSdk::SharedInstance(engine), sdk);
}
