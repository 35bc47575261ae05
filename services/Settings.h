#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "services/CoinColorData.h"

// The app-wide settings store: tuning values and counters loaded from the
// stored preferences once, when the object is created, and the two ad unit
// identifiers of this build. The object keeps itself across scene loads.
// Nothing writes the values back.
class Settings : public engine::Component {
public:
    // The first one found in the loaded scenes, cached while it lives; null when absent.
    static Settings* Instance();

    // The ad unit identifiers this build was configured with (see
    // docs/services.md): never read from storage.
    static const char* BuildInterstitialAdId();
    static const char* BuildVideoAdId();

    bool FirstTimeLoading = true;
    bool IsTutorialOn = false;
    int TotalCoins = 0;
    int TotalDistance = 0;
    int LevelUpNum = 0;
    int Energy = 0;
    float EnergyRegainCounter = 0;
    int DailyBonus = 100;
    int ReviveCount = 0;
    int CompletedVideoReviveCount = 0;
    int VideoReviveCount = 0;
    int LifeTimeCoins = 0;
    int LifeTimeRespawnCount = 0;
    int BonusDaySum = 0;
    float EnergyRegainDuration = 120.0f;
    static constexpr int FullEnergy = 100;
    int EnergyDecrPerGame = 1;
    bool IsMusicOn = true;
    int DaysSinceInstall = 0;
    int SessionsSinceInstall = 0;
    int maxNumberOfRevive = 2;
    bool isUpgradeShownLastTime = false;
    bool isReviveByCoinsDisabled = false;
    bool instantRevivebyVideo = false;
    bool freeReviveAvailable = true;
    int freeReviveDistance = 250;
    std::vector<CoinColorData> ColorDataMatrix;
    bool FirstTimeMenuAppearence = true;
    bool DailyBonusRewardShown = false;
    bool isPokktEnabled = true;
    std::string interstitialAdId = BuildInterstitialAdId();
    std::string videoAdId = BuildVideoAdId();
    std::string ads;
    int challenge1Reward = 200;
    int challenge2Reward = 500;
    int challenge3Reward = 700;
    int scoreToBeat = 0;
    int challengeReward = 0;
    int minDistanceForRevive = 300;
    int difficultyStart = 200;
    int Age = 0;
    int minimumPowerupDuration = 2;
    int powerupDurationIncrementer = 11;
    int headstartUtilityRequiredCoins = 0;
    int helmetUtilityRequiredCoins = 0;
    int mobiUtilityRequiredCoins = 0;
    int dressUtilityRequiredCoins = 0;
    bool isUnlockableUtility = false;
    bool usertriggeredPowerup = false;
    bool enableCrossPromoBubble = false;
    std::string CrossPromoImage;
    std::string CrossPromoURL;
    int CrossPromoTotal = 0;

    // Keeps the object across scene loads and runs both load steps.
    void Awake() override;
    // The second load step; the first one ends by calling it.
    void Titledata();

private:
    void LoadCounters();
};
