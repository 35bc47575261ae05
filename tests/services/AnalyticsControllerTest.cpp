/*
 * Tests what the game's analytics controller stores, records and logs, by starting the game one or
 * more times on the same stored preferences. A GameRun is one start: it sets up the engine and its
 * config, and Controller() then builds the controller, so settings have to be changed between the
 * two. The fixture owns the Disk and the events folder, which outlive each run, so two runs on
 * them act as two starts of one installation. Results are read from the preferences, from the
 * event file through Recorded, and from the captured log lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ServicesTestSupport.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "services/AnalyticsContent.h"
#include "services/AnalyticsController.h"
#include "services/AnalyticsEventLog.h"
#include "services/AnalyticsSdk.h"
#include "services/AnalyticsUploader.h"
#include "services/InstallationId.h"

using engine::Engine;
using engine::LogCapture;
using EventID = AnalyticsController::EventID;
using Disk = engine::MemoryPreferenceStorage::Disk;

namespace {

// One run of the game: an engine on the installation's stored preferences,
// recording events into the test's folder.
struct GameRun {
    Engine engine;
    PlatformConfig* config;
    // The preferences and the folder are put in place before Controller() is called, because
    // building the controller already looks up the stored id and may record the first launch. An
    // empty folder keeps the events in memory only.
    explicit GameRun(const std::shared_ptr<Disk>& disk, const std::string& folder) {
        servicestest::UseDisk(engine, disk);
        config = &servicestest::PlaceConfig(engine);
        config->analytics.eventsDirectory = folder;
    }
    // This goes through the builder, which hands back a controller that is still alive, so a
    // second call in the same run does not start another session.
    AnalyticsController* Controller() {
        return BuildAnalyticsController(engine)->GetComponent<AnalyticsController>();
    }
};

struct Analytics : ::testing::Test {
    servicestest::TempDir dir;
    // Held by the test and shared with each run, so what one engine stores is still there for the
    // next.
    std::shared_ptr<Disk> disk = std::make_shared<Disk>();
    LogCapture log;

    // Reads the file anew on each call. Lines that do not decode are left out, and so are events
    // that have rotated into the old file, which the few events of a test do not cause.
    std::vector<AnalyticsEventLog::Entry> Recorded() {
        std::vector<AnalyticsEventLog::Entry> out;
        for (const std::string& line : servicestest::ReadLines(dir.File(AnalyticsEventLog::FileName))) {
            AnalyticsEventLog::Entry e;
            if (AnalyticsEventLog::Decode(line, e)) out.push_back(e);
        }
        return out;
    }
    std::vector<AnalyticsEventLog::Entry> RecordedNamed(const std::string& name) {
        std::vector<AnalyticsEventLog::Entry> out;
        for (auto& e : Recorded())
            if (e.event == name) out.push_back(e);
        return out;
    }
};

// The call's parentheses keep the commas of the braced list together. Written bare inside
// EXPECT_EQ, the list would be split into several macro arguments.
AnalyticsParams P(std::initializer_list<std::pair<std::string, std::string>> list) { return AnalyticsParams(list); }

}  // namespace

TEST_F(Analytics, EventIdsCarryTheirExactNamesAndValues) {
    const char* names[] = {"GameFirstLaunch",  "GameLaunch",      "First_Game_start", "First_Play_CLick",
                           "GameMode",         "NumberOfRounds",  "CompletedRounds",  "PlayerSkin",
                           "ShareButton",      "LevelNo",         "LevelStart",       "LevelComplete",
                           "StarsInLevel",     "NoOfWins",        "NoOfLoss",         "VideoShown",
                           "VideoFail",        "PlayerRetry",     "PlayerNextLevel",  "PlayerMainMenu",
                           "GameRetry",        "GameMainMenu",    "InterstitialShown", "Game_Complete_Successfully"};
    // This must be an ASSERT: the loop below indexes the table up to EventCount and would read
    // past its end if the table were shorter.
    ASSERT_EQ(std::size(names), size_t(AnalyticsController::EventCount));
    for (int i = 0; i < AnalyticsController::EventCount; ++i)
        EXPECT_STREQ(AnalyticsController::EventName(static_cast<EventID>(i)), names[i]) << i;
    // The numbers pin the order of the ids, so a new id put in the middle fails here. LevelStart
    // is the eleventh name, which gives 10.
    EXPECT_EQ(static_cast<int>(EventID::LevelStart), 10);
    EXPECT_EQ(static_cast<int>(EventID::Game_Complete_Successfully), 23);
    // 24 is one past the last id, and an id outside the range gives null instead of a name.
    EXPECT_EQ(AnalyticsController::EventName(static_cast<EventID>(24)), nullptr);
}

TEST_F(Analytics, TheFirstLaunchIsReportedOncePerInstallationWithUserIdAndGuestName) {
    std::string userId;
    {
        // The inner scope ends the first run completely before the second one starts on the same
        // disk.
        GameRun first(disk, dir.path);
        AnalyticsController* c = first.Controller();
        userId = c->UserIdStr;
        auto& prefs = first.engine.Prefs();
        EXPECT_EQ(prefs.GetInt("GameFirstLaunch", 0), 1);
        EXPECT_EQ(prefs.GetInt("custom_id_existing", 0), 1);
        EXPECT_FALSE(prefs.GetString("guest_login_name", "").empty());
        auto sent = RecordedNamed("GameFirstLaunch");
        ASSERT_EQ(sent.size(), 1u);
        // The parameters are compared as an ordered list, so "userId" has to come before "name".
        EXPECT_EQ(sent[0].params, P({{"userId", userId}, {"name", prefs.GetString("guest_login_name", "")}}));
    }
    {
        GameRun second(disk, dir.path);
        AnalyticsController* c = second.Controller();
        EXPECT_EQ(c->UserIdStr, userId) << "the installation keeps its id";
    }
    // Both runs write to the same folder, so this count covers the two starts together.
    EXPECT_EQ(RecordedNamed("GameFirstLaunch").size(), 1u) << "a second start sends nothing";
}

TEST_F(Analytics, TheGuestNameIsAListEntryAndANumberFrom0To998MadeOnceAndKept) {
    const auto& list = AnalyticsController::GuestNameList();
    ASSERT_EQ(list.size(), 39u);
    // One name is in the list twice. Together with the size of 39 this pins the list as it is, so
    // removing the repeat would fail the test.
    EXPECT_EQ(std::count(list.begin(), list.end(), "Yoshi"), 2);
    EXPECT_EQ(list.front(), "Ninja");
    EXPECT_EQ(list.back(), "Orochimaru");
    std::set<std::string> names(list.begin(), list.end());
    for (int i = 0; i < 2000; ++i) {
        std::string name = AnalyticsController::MakeGuestName();
        size_t digits = name.find_first_of("0123456789");
        ASSERT_NE(digits, std::string::npos) << name;
        // Splitting at the first digit works because the entries hold no digits: "Ninja42" becomes
        // "Ninja" and "42". An entry with a digit in it would fail the lookup below.
        std::string entry = name.substr(0, digits), number = name.substr(digits);
        EXPECT_TRUE(names.count(entry)) << name;
        ASSERT_GE(number.size(), 1u);
        ASSERT_LE(number.size(), 3u) << name;
        EXPECT_TRUE(number == "0" || number[0] != '0') << "no leading zeros: " << name;
        for (char c : number) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << name;
        // The checks above leave one to three digits, so stoi cannot throw. 999 would pass the
        // length check and is caught only here.
        EXPECT_LE(std::stoi(number), 998) << name;
    }
    GameRun run(disk, dir.path);
    AnalyticsController* c = run.Controller();
    std::string made = c->GetPlayerProfileName();
    EXPECT_EQ(c->GetPlayerProfileName(), made);
    EXPECT_EQ(run.engine.Prefs().GetString("guest_login_name", ""), made);
}

TEST_F(Analytics, TheGuestNameDoesNotComeFromTheSeedableGameRandomSource) {
    std::set<std::string> names;
    for (int i = 0; i < 6; ++i) {
        // A new disk for each round, because a kept one would return the stored name and the set
        // could never grow.
        GameRun run(std::make_shared<Disk>(), "");
        // Seeded before Controller() is called, since the name may be made as early as that.
        run.engine.GetRandom().Seed(42);
        names.insert(run.Controller()->GetPlayerProfileName());
    }
    // With one game seed, a name drawn from the game source would repeat every time.
    EXPECT_GT(names.size(), 1u);
}

TEST_F(Analytics, OnlyFirstFalseSendsEveryTimeAndTrueAtMostOncePerInstallation) {
    {
        GameRun run(disk, dir.path);
        AnalyticsController* c = run.Controller();
        for (int i = 0; i < 3; ++i) c->PostEvent(EventID::LevelStart, false, {"mode", "SinglePlayer"});
        for (int i = 0; i < 3; ++i) c->PostEvent(EventID::VideoShown, true, {"k", "v"});
        // The mark is stored under the event's own name, and it is what keeps the later run from
        // sending again.
        EXPECT_EQ(run.engine.Prefs().GetInt("VideoShown", 0), 1);
    }
    {
        GameRun later(disk, dir.path);
        later.Controller()->PostEvent(EventID::VideoShown, true, {"k", "v"});
    }
    EXPECT_EQ(RecordedNamed("LevelStart").size(), 3u);
    // Four calls were made, three in the first run and one in the second, and a single record is
    // left.
    EXPECT_EQ(RecordedNamed("VideoShown").size(), 1u);
    auto start = RecordedNamed("LevelStart");
    // The controller puts the user id in front, so the caller's first pair is found at index 1.
    EXPECT_EQ(start[0].params[0].first, "userId");
    EXPECT_EQ(start[0].params[1], (std::pair<std::string, std::string>{"mode", "SinglePlayer"}));
}

TEST_F(Analytics, AnEventWithoutParametersSendsNotEvenTheUserId) {
    GameRun run(disk, dir.path);
    AnalyticsController* c = run.Controller();
    // Building the controller has already written log lines, which would disturb the counts below.
    log.Clear();
    c->PostEvent(EventID::GameRetry, false);
    // An empty list is not the same as no list: this call still sends the user id and is logged,
    // while the one above records a bare event and logs nothing.
    c->PostEvent(EventID::PlayerRetry, false, {});
    auto bare = RecordedNamed("GameRetry");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare[0].params.empty());
    auto empty = RecordedNamed("PlayerRetry");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].params, P({{"userId", c->UserIdStr}}));
    // Only the call with a list writes its status and entries.
    EXPECT_EQ(log.Count("PlayerRetry Recorded"), 1);
    EXPECT_EQ(log.Count("userId , " + c->UserIdStr), 1);
    EXPECT_FALSE(log.Contains("GameRetry"));
}

TEST_F(Analytics, AnUnpairedKeyOrARepeatedKeyIsDroppedWithALogLine) {
    GameRun run(disk, dir.path);
    AnalyticsController* c = run.Controller();
    struct Case {
        std::vector<std::string> given;
        AnalyticsParams sent;  // after "userId"
        const char* logged;
    };
    // Of a repeated key the first value stays, so a=1 wins over a=2. The user id is already in the
    // list when the caller's pairs are added, so a "userId" from the caller counts as a repeat and
    // cannot replace the real one.
    const Case cases[] = {
        {{"mode"}, {}, "the key \"mode\" has no value"},
        {{"mode", "SinglePlayer", "extra"}, {{"mode", "SinglePlayer"}}, "the key \"extra\" has no value"},
        {{"a", "1", "a", "2"}, {{"a", "1"}}, "the key \"a\" is given twice"},
        {{"userId", "forged", "b", "2"}, {{"b", "2"}}, "the key \"userId\" is given twice"},
    };
    for (const Case& k : cases) {
        log.Clear();
        c->PostEvent(EventID::LevelComplete, false, k.given);
        // The cases share one event file and their records pile up, so only the last record
        // belongs to the current case.
        auto all = RecordedNamed("LevelComplete");
        ASSERT_FALSE(all.empty());
        AnalyticsParams expected{{"userId", c->UserIdStr}};
        expected.insert(expected.end(), k.sent.begin(), k.sent.end());
        EXPECT_EQ(all.back().params, expected) << k.logged;
        EXPECT_TRUE(log.Contains(k.logged)) << k.logged;
    }
}

TEST_F(Analytics, OutsideTextCannotForgeALogLine) {
    GameRun run(disk, dir.path);
    AnalyticsController* c = run.Controller();
    log.Clear();
    // Printed as it is, this value would break its log line in two, and the second half would look
    // like another status line.
    c->PostEvent(EventID::LevelStart, false, {"mode", "x\nLevelStart Recorded"});
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(log.Count("LevelStart Recorded"), 1);
}

TEST_F(Analytics, TheApplicationKeyNeverAppearsInALogLine) {
    const std::string key = "k3y-SECRET-0042";
    GameRun run(disk, dir.path);
    // The key and the upload settings have to be in the config before the controller is built.
    run.config->analyticsApiKey = key;
    run.config->analytics.endpoint = "http://127.0.0.1:9/";  // discard port: nothing listens
    // With no flush time a single event is due at once and need not wait for a full batch.
    run.config->analytics.flushSeconds = 0;
    AnalyticsController* c = run.Controller();
    // Shows that the controller really holds the key. Without this the search through the log
    // below could pass for lack of a key to leak.
    EXPECT_EQ(c->_apiKey, key);
    c->PostEvent(EventID::LevelStart, false, {"mode", "SinglePlayer"});
    // Run until the refused upload has been answered and logged.
    AnalyticsUploader* uploader = AnalyticsSdk::SharedInstance(run.engine).Uploader();
    ASSERT_NE(uploader, nullptr);
    // Generous: a loaded or sanitized run may take seconds for one post.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // RetryAt stays 0 until a failed post sets a retry time. The ticks let the uploader look for
    // its answer, and the sleep gives the connection attempt real time to fail.
    while (uploader->RetryAt() == 0 && std::chrono::steady_clock::now() < giveUp) {
        run.engine.Tick(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(uploader->RetryAt(), 0);
    EXPECT_TRUE(log.Contains("batch not delivered"));
    // The log may say that there is a key, but not which one. This line also proves that the loop
    // below has session output to search.
    EXPECT_TRUE(log.Contains("session 1 started with an application key"));
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find(key), std::string::npos) << line;
}

TEST_F(Analytics, BuildingTheControllerReusesOneThatLives) {
    GameRun run(disk, dir.path);
    engine::GameObject* first = BuildAnalyticsController(run.engine);
    // Kept across the scene load, the controller is still alive when the scene's builder runs, so
    // that builder finds it and makes no second one.
    first->DontDestroyOnLoad();
    run.engine.RegisterScene("SampleScene", [](Engine& e) { BuildAnalyticsController(e); });
    run.engine.LoadScene("SampleScene");
    run.engine.Tick(1.0 / 60);
    EXPECT_EQ(BuildAnalyticsController(run.engine), first);
    EXPECT_EQ(run.engine.FindAll("AnalyticsController").size(), 1u);
    EXPECT_EQ(AnalyticsSdk::SharedInstance(run.engine).SessionCount(), 1);
}

TEST_F(Analytics, EachNewControllerStartsTheSessionAgainButTheFirstLaunchStaysSingle) {
    GameRun run(disk, dir.path);
    run.engine.RegisterScene("SampleScene", [](Engine& e) { BuildAnalyticsController(e); });
    // Here nothing keeps the controller, so each load drops the old one and builds another: three
    // loads give three sessions. The stored first-launch mark still holds that event to one.
    for (int i = 0; i < 3; ++i) {
        run.engine.LoadScene("SampleScene");
        run.engine.Tick(1.0 / 60);
    }
    EXPECT_EQ(AnalyticsSdk::SharedInstance(run.engine).SessionCount(), 3);
    EXPECT_EQ(RecordedNamed("GameFirstLaunch").size(), 1u);
}

TEST_F(Analytics, TheInstallationIdIsRandomWellFormedAndKept) {
    Engine a, b;
    // Both engines get the same seed, so ids drawn from the game's random source would come out
    // equal.
    a.GetRandom().Seed(1);
    b.GetRandom().Seed(1);
    std::string idA = InstallationId::Get(a.Prefs()), idB = InstallationId::Get(b.Prefs());
    EXPECT_TRUE(InstallationId::IsWellFormed(idA)) << idA;
    EXPECT_NE(idA, idB) << "not from the seedable game source";
    EXPECT_EQ(InstallationId::Get(a.Prefs()), idA);
    // A stored id of the wrong form is not used: a new one takes its place and the log says so.
    a.Prefs().SetString(InstallationId::PrefKey, "../../etc");
    std::string replaced = InstallationId::Get(a.Prefs());
    EXPECT_TRUE(InstallationId::IsWellFormed(replaced));
    EXPECT_TRUE(log.Contains("the stored id is malformed"));
}
