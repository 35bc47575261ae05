/*
 * Pins down the values a Settings component holds after loading, and how stored preferences
 * override them. Adding the component to an object runs the load, so tests write preferences first
 * and only then add it; an object that is merely constructed shows the values from before any
 * load. Read defaults, construction values and stored values are checked apart because they differ
 * for several fields. The last test covers scene loads and the cached instance.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Preferences.h"
#include "services/Settings.h"

using engine::Engine;

namespace {

struct SettingsFixture : ::testing::Test {
    Engine engine;

    Settings* Load() { return engine.CreateObject("Settings")->AddComponent<Settings>(); }
};

struct Expected {
    const char* field;
    // Numbers and switches are all read as double, so one table can hold them: a true switch
    // compares as 1 and a false one as 0.
    std::function<double(const Settings&)> read;
    double value;
};

}  // namespace

TEST_F(SettingsFixture, WithNothingStoredEveryLoadedFieldTakesItsReadDefault) {
    const Settings& s = *Load();
    // Each row names a field, reads it and gives the value expected after the load. Fields that
    // hold text do not fit a double and are checked after the loop.
    const Expected table[] = {
        {"TotalCoins", [](auto& s) { return s.TotalCoins; }, 0},
        {"TotalDistance", [](auto& s) { return s.TotalDistance; }, 0},
        {"Energy", [](auto& s) { return s.Energy; }, 100},
        {"LevelUpNum", [](auto& s) { return s.LevelUpNum; }, 0},
        {"LifeTimeCoins", [](auto& s) { return s.LifeTimeCoins; }, 0},
        {"LifeTimeRespawnCount", [](auto& s) { return s.LifeTimeRespawnCount; }, 0},
        {"BonusDaySum", [](auto& s) { return s.BonusDaySum; }, 0},
        {"Age", [](auto& s) { return s.Age; }, 0},
        {"EnergyDecrPerGame", [](auto& s) { return s.EnergyDecrPerGame; }, 1},
        {"VideoReviveCount", [](auto& s) { return s.VideoReviveCount; }, 0},
        {"CompletedVideoReviveCount", [](auto& s) { return s.CompletedVideoReviveCount; }, 0},
        {"maxNumberOfRevive", [](auto& s) { return s.maxNumberOfRevive; }, 2},
        {"challenge1Reward", [](auto& s) { return s.challenge1Reward; }, 200},
        {"challenge2Reward", [](auto& s) { return s.challenge2Reward; }, 500},
        {"challenge3Reward", [](auto& s) { return s.challenge3Reward; }, 700},
        {"minimumPowerupDuration", [](auto& s) { return s.minimumPowerupDuration; }, 11},
        {"powerupDurationIncrementer", [](auto& s) { return s.powerupDurationIncrementer; }, 2},
        {"minDistanceForRevive", [](auto& s) { return s.minDistanceForRevive; }, 300},
        {"difficultyStart", [](auto& s) { return s.difficultyStart; }, 200},
        {"headstartUtilityRequiredCoins", [](auto& s) { return s.headstartUtilityRequiredCoins; }, 10000},
        {"helmetUtilityRequiredCoins", [](auto& s) { return s.helmetUtilityRequiredCoins; }, 30000},
        {"mobiUtilityRequiredCoins", [](auto& s) { return s.mobiUtilityRequiredCoins; }, 50000},
        // The second step runs last: its default wins over the first step's 100000.
        {"dressUtilityRequiredCoins", [](auto& s) { return s.dressUtilityRequiredCoins; }, 60000},
        {"freeReviveDistance", [](auto& s) { return s.freeReviveDistance; }, 200},
        {"CrossPromoTotal", [](auto& s) { return s.CrossPromoTotal; }, 0},
        {"freeReviveAvailable", [](auto& s) { return s.freeReviveAvailable; }, 1},
        {"isReviveByCoinsDisabled", [](auto& s) { return s.isReviveByCoinsDisabled; }, 0},
        {"instantRevivebyVideo", [](auto& s) { return s.instantRevivebyVideo; }, 0},
        {"enableCrossPromoBubble", [](auto& s) { return s.enableCrossPromoBubble; }, 0},
        {"isPokktEnabled", [](auto& s) { return s.isPokktEnabled; }, 1},
        // Fields of neither step keep their construction value.
        {"DailyBonus", [](auto& s) { return s.DailyBonus; }, 100},
        {"EnergyRegainDuration", [](auto& s) { return s.EnergyRegainDuration; }, 120},
        {"FullEnergy", [](auto&) { return Settings::FullEnergy; }, 100},
        {"FirstTimeLoading", [](auto& s) { return s.FirstTimeLoading; }, 1},
        {"IsMusicOn", [](auto& s) { return s.IsMusicOn; }, 1},
        {"scoreToBeat", [](auto& s) { return s.scoreToBeat; }, 0},
    };
    for (const Expected& e : table) EXPECT_EQ(e.read(s), e.value) << e.field;
    EXPECT_EQ(s.ads, "true");
    EXPECT_EQ(s.CrossPromoURL, "");
}

TEST_F(SettingsFixture, ConstructionValuesDifferFromTheReadDefaultsWhereTheLoadDisagrees) {
    Settings unloaded;  // never attached, so never loaded
    // The load replaces these values even when nothing is stored: 0 becomes 100 here, 250 becomes
    // 200 for freeReviveDistance, and 0 becomes 60000 for dressUtilityRequiredCoins.
    EXPECT_EQ(unloaded.Energy, 0);
    EXPECT_EQ(unloaded.freeReviveDistance, 250);
    // The pair reads 2 and 11 here but 11 and 2 after a load, so code that uses an unloaded object
    // sees the two numbers the other way round.
    EXPECT_EQ(unloaded.minimumPowerupDuration, 2);
    EXPECT_EQ(unloaded.powerupDurationIncrementer, 11);
    EXPECT_EQ(unloaded.dressUtilityRequiredCoins, 0);
    EXPECT_EQ(unloaded.ads, "");
}

TEST_F(SettingsFixture, StoredValuesWinOverTheDefaults) {
    auto& prefs = engine.Prefs();
    // Preference keys are not always the field names: "energy" fills Energy and "maxReviveCount"
    // fills maxNumberOfRevive. A renamed field must keep its key, or values already stored are no
    // longer found.
    prefs.SetInt("energy", 40);
    // Both loading steps have a default for this field, 100000 and then 60000; a stored value must
    // beat both.
    prefs.SetInt("dress_utility_required_coins", 1234);
    prefs.SetInt("maxReviveCount", 5);
    prefs.SetString("ads", "false");
    prefs.SetInt("freeReviveDistance", 90);
    const Settings& s = *Load();
    EXPECT_EQ(s.Energy, 40);
    EXPECT_EQ(s.dressUtilityRequiredCoins, 1234);
    EXPECT_EQ(s.maxNumberOfRevive, 5);
    EXPECT_EQ(s.ads, "false");
    EXPECT_EQ(s.freeReviveDistance, 90);
}

TEST_F(SettingsFixture, TextSwitchesCompareExactlyAndCaseSensitively) {
    // Unrecognised text does not fall to the same side for every switch. "False" is neither exact
    // word, so isReviveByCoinsDisabled becomes true, enableCrossPromoBubble stays false and
    // isPokktEnabled stays true.
    struct Case {
        const char* stored;
        bool reviveByCoinsDisabled;  // true unless exactly "false"
        bool crossPromo;             // true only when exactly "true"
        bool pokkt;                  // false only when exactly "false"
    };
    const Case cases[] = {
        {"false", false, false, false}, {"False", true, false, true}, {"FALSE", true, false, true},
        {"false ", true, false, true},  {"true", true, true, true},    {"True", true, false, true},
        {"", true, false, true},        {"no", true, false, true},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so neither preferences nor a Settings object carries over
        // from the one before.
        Engine e;
        e.Prefs().SetString("disableReviveByCoins", c.stored);
        e.Prefs().SetString("instantRevivebyVideo", c.stored);
        e.Prefs().SetString("freeReviveAvailable", c.stored);
        e.Prefs().SetString("enableCrossPromoBubble", c.stored);
        e.Prefs().SetString("isPokktEnabled", c.stored);
        const Settings& s = *e.CreateObject("Settings")->AddComponent<Settings>();
        EXPECT_EQ(s.isReviveByCoinsDisabled, c.reviveByCoinsDisabled) << '"' << c.stored << '"';
        // This switch and freeReviveAvailable follow the same rule as isReviveByCoinsDisabled, so
        // they share its column.
        EXPECT_EQ(s.instantRevivebyVideo, c.reviveByCoinsDisabled) << '"' << c.stored << '"';
        EXPECT_EQ(s.freeReviveAvailable, c.reviveByCoinsDisabled) << '"' << c.stored << '"';
        EXPECT_EQ(s.enableCrossPromoBubble, c.crossPromo) << '"' << c.stored << '"';
        EXPECT_EQ(s.isPokktEnabled, c.pokkt) << '"' << c.stored << '"';
    }
}

TEST_F(SettingsFixture, TheAdUnitIdsAreTheBuildsWhateverIsStored) {
    // Several likely key names, the two field names among them, are given a value that must not
    // reach the ids.
    for (const char* key : {"interstitialAdId", "videoAdId", "InterstitialAdId", "ads"})
        engine.Prefs().SetString(key, "forged-unit");
    const Settings& s = *Load();
    EXPECT_EQ(s.interstitialAdId, Settings::BuildInterstitialAdId());
    EXPECT_EQ(s.videoAdId, Settings::BuildVideoAdId());
    EXPECT_FALSE(s.interstitialAdId.empty());
    EXPECT_FALSE(s.videoAdId.empty());
    EXPECT_NE(s.interstitialAdId, s.videoAdId);
}

TEST_F(SettingsFixture, TheObjectSurvivesSceneLoadsAndInstanceKeepsTheFirstOne) {
    // Settings is created by First alone, so finding it after Next shows that the object outlived
    // its scene.
    engine.RegisterScene("First", [](Engine& e) { e.CreateObject("Settings")->AddComponent<Settings>(); });
    engine.RegisterScene("Next", [](Engine& e) { e.CreateObject("Other"); });
    engine.LoadScene("First");
    engine.Tick(0.016);
    Settings* first = Settings::Instance();
    ASSERT_NE(first, nullptr);
    engine.LoadScene("Next");
    engine.Tick(0.016);
    EXPECT_EQ(Settings::Instance(), first);
    EXPECT_NE(engine.Find("Settings"), nullptr);
    // A second surviving copy does not replace the cached one.
    engine.LoadScene("First");
    engine.Tick(0.016);
    // One copy survived from the first load and one comes from running First again.
    EXPECT_EQ(engine.FindAll("Settings").size(), 2u);
    EXPECT_EQ(Settings::Instance(), first);
}
