/*
 * Fills the settings object from the stored preferences and gives access to it through the running
 * engine. Awake marks the object to survive scene loads, then runs LoadCounters and Titledata in
 * that order. Both read some of the same keys, and what Titledata assigns last is what stays. Each
 * read names a default for a key that is not stored.
 */
#include "services/Settings.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Preferences.h"

// The build passes both identifiers (CMake cache variables, see
// services/Services.cmake); these fallbacks only serve a build that bypasses it.
#ifndef SNAKES_INTERSTITIAL_AD_ID
#define SNAKES_INTERSTITIAL_AD_ID "house-interstitial-default"
#endif
#ifndef SNAKES_VIDEO_AD_ID
#define SNAKES_VIDEO_AD_ID "house-rewarded-default"
#endif

namespace {

// Stored switches are texts; only the exact, case-sensitive text counts.
bool TrueUnlessExactlyFalse(const std::string& text) { return text != "false"; }
// The two helpers differ on other texts: "True" or "0" gives true in the one above and false here.
bool TrueOnlyIfExactlyTrue(const std::string& text) { return text == "true"; }

}  // namespace

Settings* Settings::Instance() {
    // With no running engine there is nothing to search, so callers get null then too.
    auto* e = engine::Engine::Current();
    return e ? e->CachedInstance<Settings>() : nullptr;
}

// The field initialisers of the class call these two as well, so the identifiers are set even
// before Awake.
const char* Settings::BuildInterstitialAdId() { return SNAKES_INTERSTITIAL_AD_ID; }
const char* Settings::BuildVideoAdId() { return SNAKES_VIDEO_AD_ID; }

void Settings::Awake() {
    gameObject->DontDestroyOnLoad();
    LoadCounters();
    Titledata();
}

void Settings::LoadCounters() {
    engine::Preferences& prefs = Prefs();
    TotalCoins = prefs.GetInt("totalCoins", 0);
    TotalDistance = prefs.GetInt("totalDistance", 0);
    // With nothing stored, energy starts full at FullEnergy, 100, not at the field's initial 0.
    Energy = prefs.GetInt("energy", FullEnergy);
    LevelUpNum = prefs.GetInt("levelupnum", 0);
    LifeTimeCoins = prefs.GetInt("lifetimecoins", 0);
    LifeTimeRespawnCount = prefs.GetInt("lifetimerespawncount", 0);
    BonusDaySum = prefs.GetInt("bonusdaysum", 0);
    Age = prefs.GetInt("UserAge", 0);
    headstartUtilityRequiredCoins = prefs.GetInt("headstart_utility_required_coins", 10000);
    helmetUtilityRequiredCoins = prefs.GetInt("helmet_utility_required_coins", 30000);
    mobiUtilityRequiredCoins = prefs.GetInt("mobi_utility_required_coins", 50000);
    dressUtilityRequiredCoins = prefs.GetInt("dress_utility_required_coins", 100000);
    EnergyDecrPerGame = prefs.GetInt("EnergyDecrPerGame", 1);
    VideoReviveCount = prefs.GetInt("VideoReviveCount", 0);
    CompletedVideoReviveCount = prefs.GetInt("CompletedVideoReviveCount", 0);
}

// Runs after LoadCounters and overwrites the four utility prices and EnergyDecrPerGame with a
// second read. The default for the dress price differs, 100000 there and 60000 here, so with
// nothing stored the price ends at 60000.
void Settings::Titledata() {
    engine::Preferences& prefs = Prefs();
    maxNumberOfRevive = prefs.GetInt("maxReviveCount", 2);
    // The identifiers belong to the build, whatever the store holds.
    interstitialAdId = BuildInterstitialAdId();
    videoAdId = BuildVideoAdId();
    ads = prefs.GetString("ads", "true");
    challenge1Reward = prefs.GetInt("challenge1Reward", 200);
    challenge2Reward = prefs.GetInt("challenge2Reward", 500);
    challenge3Reward = prefs.GetInt("challenge3Reward", 700);
    minimumPowerupDuration = prefs.GetInt("minimumPowerupDuration", 11);
    powerupDurationIncrementer = prefs.GetInt("powerupDurationIncrementer", 2);
    // Only an exact "false" changes this flag; otherwise it keeps its present value, so a second
    // call cannot turn it back on.
    if (prefs.GetString("isPokktEnabled", "true") == "false") isPokktEnabled = false;
    isReviveByCoinsDisabled = TrueUnlessExactlyFalse(prefs.GetString("disableReviveByCoins", "false"));
    instantRevivebyVideo = TrueUnlessExactlyFalse(prefs.GetString("instantRevivebyVideo", "false"));
    minDistanceForRevive = prefs.GetInt("minDistanceForRevive", 300);
    difficultyStart = prefs.GetInt("difficultyStart", 200);
    headstartUtilityRequiredCoins = prefs.GetInt("headstart_utility_required_coins", 10000);
    helmetUtilityRequiredCoins = prefs.GetInt("helmet_utility_required_coins", 30000);
    mobiUtilityRequiredCoins = prefs.GetInt("mobi_utility_required_coins", 50000);
    dressUtilityRequiredCoins = prefs.GetInt("dress_utility_required_coins", 60000);
    EnergyDecrPerGame = prefs.GetInt("EnergyDecrPerGame", 1);
    freeReviveAvailable = TrueUnlessExactlyFalse(prefs.GetString("freeReviveAvailable", "true"));
    // The default here outranks the field initialiser: with nothing stored, 250 becomes 200.
    freeReviveDistance = prefs.GetInt("freeReviveDistance", 200);
    enableCrossPromoBubble = TrueOnlyIfExactlyTrue(prefs.GetString("enableCrossPromoBubble", "false"));
    CrossPromoTotal = prefs.GetInt("CrossPromoTotal", 0);
}
