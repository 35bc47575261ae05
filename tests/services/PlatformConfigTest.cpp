/*
 * Loads PlatformConfig from a temporary folder and a made-up environment, then checks the
 * resulting fields and what was logged. A test fills the env map and writes the config file before
 * it calls Load, since loading reads both at that point. The file overrides the defaults and the
 * environment overrides the file, while a value that cannot be used is logged and leaves the
 * default standing.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "ServicesTestSupport.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "services/PlatformConfig.h"

using engine::Engine;

namespace {

struct Config : ::testing::Test {
    Engine engine;
    engine::LogCapture log;
    servicestest::TempDir dir;
    std::map<std::string, std::string> env;

    // The lookup holds a pointer to the fixture, so it sees env as it is when a name is asked for
    // and must not outlive the test. A name absent from the map gives nullopt, which is not the
    // same as one set to empty text.
    engine::DataDirectory::Environment Env() {
        return [this](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
    }
    PlatformConfig& Load() {
        auto* c = engine.CreateObject("PlatformConfig")->AddComponent<PlatformConfig>();
        c->Load(dir.path, Env());
        return *c;
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Load opens it.
    void WriteFile(const std::string& text) { std::ofstream(dir.File(PlatformConfig::FileName)) << text; }
};

}  // namespace

TEST_F(Config, WithNothingSetEveryDefaultStands) {
    PlatformConfig& c = Load();
    EXPECT_EQ(c.ads.fillRate, 1.0);
    EXPECT_EQ(c.ads.failureMode, AdSdkHouse::FailureMode::None);
    EXPECT_EQ(c.analytics.endpoint, "");
    EXPECT_EQ(c.analyticsApiKey, "");
    EXPECT_FALSE(c.signedIn);
    EXPECT_EQ(c.analytics.eventsDirectory, dir.path);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Config, TheFileSetsValuesAndTheEnvironmentWins) {
    WriteFile(R"({"ads":{"fillRate":0.25,"failureMode":"fail-first-2","videoSeconds":3},
                  "analytics":{"endpoint":"http://127.0.0.1:8080","apiKey":"file-key","batchSize":7},
                  "gameServices":{"signedIn":true}})");
    env["SNAKES_AD_FILL_RATE"] = "0.75";
    env["SNAKES_ANALYTICS_KEY"] = "env-key";
    PlatformConfig& c = Load();
    EXPECT_EQ(c.ads.fillRate, 0.75);
    // "fail-first-2" carries both the mode and its count, so it sets two fields.
    EXPECT_EQ(c.ads.failureMode, AdSdkHouse::FailureMode::FailFirstN);
    EXPECT_EQ(c.ads.failFirstCount, 2);
    EXPECT_EQ(c.ads.videoSeconds, 3);
    EXPECT_EQ(c.analytics.endpoint, "http://127.0.0.1:8080");
    EXPECT_EQ(c.analytics.batchSize, 7u);
    EXPECT_EQ(c.analyticsApiKey, "env-key");
    EXPECT_TRUE(c.signedIn);
}

TEST_F(Config, BadValuesAreLoggedAndSkippedWithoutShowingTheKey) {
    WriteFile(R"({"ads":{"fillRate":2,"failureMode":"sometimes","colour":"red"},"analytics":{"apiKey":5}})");
    env["SNAKES_SIGNED_IN"] = "maybe";
    env["SNAKES_ANALYTICS_KEY"] = "";  // an empty key is a valid (empty) key
    PlatformConfig& c = Load();
    // The file's 2 is refused, not clamped; a clamp to 1 would give the same number, so the log
    // line checked below tells the two apart.
    EXPECT_EQ(c.ads.fillRate, 1.0);
    EXPECT_EQ(c.ads.failureMode, AdSdkHouse::FailureMode::None);
    EXPECT_FALSE(c.signedIn);
    EXPECT_TRUE(log.Contains("\"ads.fillRate\" is unknown or has a bad value"));
    EXPECT_TRUE(log.Contains("\"ads.colour\" is unknown"));
    EXPECT_TRUE(log.Contains("SNAKES_SIGNED_IN=\"maybe\" is not a valid value"));
    EXPECT_EQ(c.analyticsApiKey, "") << "a key must be text";
    EXPECT_TRUE(log.Contains("\"analytics.apiKey\" is unknown or has a bad value"));
}

TEST_F(Config, AFileThatIsNotJsonIsReportedAndIgnored) {
    WriteFile("{ not json");
    PlatformConfig& c = Load();
    EXPECT_EQ(c.ads.fillRate, 1.0);
    EXPECT_TRUE(log.Contains("is not a JSON object"));
}

TEST_F(Config, PreferencesKeptInMemoryMeanNoDataFolder) {
    // A new engine keeps its preferences in memory, so there is no folder to report until file
    // storage is installed below.
    EXPECT_EQ(PlatformConfig::DataFolderOf(engine), "");
    engine.SetPreferences(std::make_unique<engine::Preferences>(
        engine::FilePreferenceStorage::InDirectory(dir.path)));
    EXPECT_EQ(PlatformConfig::DataFolderOf(engine), dir.path);
}
