#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/Component.h"
#include "engine/Sequence.h"
#include "game/MatchServices.h"
#include "services/AdSdk.h"
#include "services/RewardVideoType.h"

// Serves the game's interstitial (at the end of every match) and rewarded
// video (offered in single-player matches; watched to the end, it makes
// snakes harmless for the rest of that match). It keeps one ad of each kind
// loading or loaded, asking for a new load after shows, closes and failures
// with fixed delays. It lives on an object of the first scene, kept for the
// whole run, and makes the app's first move: "EnterName" when no username is
// stored yet, "MainMenu" otherwise.
class AdMedManager : public MatchAds {
public:
    static AdMedManager* Instance();  // null when absent

    // Set by the scene; nothing reads it and the reward never depends on it.
    RewardVideoType RVType = RewardVideoType::RVT_Revive;

    AdSdkRewardedVideo* rewardBasedVideo = nullptr;
    std::unique_ptr<AdSdkInterstitial> interstitial;
    bool isWaitingForVideoAdCache = false;
    bool isWaitingForInterstitialAdCache = false;
    bool isCachingRewardedVideo = false;

    // The advertising service to use instead of the house ads; set before the
    // object wakes (a builder's BuildScope), as tests do.
    void UseSdk(std::unique_ptr<AdSdk> service);
    AdSdk* Sdk() const { return sdk.get(); }

    ~AdMedManager() override;
    void Awake() override;

    void ShowInterstitial() override;
    bool IsInterstitialAvailable();
    void ReloadInterstitial();
    bool IsRewardVideoAvailable() override;
    void ShowRewardVideo() override;
    void CacheRewardVideo();
    engine::Sequence LoadInterstitialAdAfter(float delay);
    engine::Sequence LoadVideoAdAfter(float delay);

    void HandleInterstitialClosed();
    void HandleInterstitialFailed(const std::string& reason);
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailed(const std::string& reason);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoRewarded(const AdSdkReward& reward);

private:
    engine::Sequence OpenRewardedVideo();
    std::string InterstitialAdId() const;
    std::string VideoAdId() const;

    // Outlives the ads it made: the destructor lets them go first.
    std::unique_ptr<AdSdk> sdk;
    // The scene generation of the match that showed the video; empty when
    // the video was shown with no match loaded.
    std::optional<uint64_t> rewardMatch;
};
