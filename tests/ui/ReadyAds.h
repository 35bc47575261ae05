#pragma once
// An advertising service for the match tests: its rewarded video is always
// ready and always watched to the end; it has no interstitial to show.
#include <memory>
#include <string>

#include "services/AdSdk.h"

class ReadyVideo : public AdSdkRewardedVideo {
public:
    void LoadAd(const AdSdkRequest&, const std::string&) override {}
    bool IsLoaded() const override { return true; }
    void Show() override {
        ++shows;
        OnAdRewarded.Raise(AdSdkReward{"snakes", 1});
        OnAdClosed.Raise();
    }
    int shows = 0;
};

class NoInterstitial : public AdSdkInterstitial {
public:
    void LoadAd(const AdSdkRequest&) override {}
    bool IsLoaded() const override { return false; }
    void Show() override {}
    void Destroy() override {}
};

class ReadyAds : public AdSdk {
public:
    std::unique_ptr<AdSdkInterstitial> CreateInterstitial(const std::string&) override {
        return std::make_unique<NoInterstitial>();
    }
    AdSdkRewardedVideo& RewardBasedVideo() override { return video; }
    ReadyVideo video;
};
