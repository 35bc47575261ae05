#pragma once
#include <string>

#include "services/AdSdkEvent.h"
#include "services/AdSdkRequest.h"

// What a watched video pays, as the ad service reports it.
struct AdSdkReward {
    std::string type;
    double amount = 0;
};

// The app's one rewarded-video object. Every load ends in exactly one of
// OnAdLoaded or OnAdFailedToLoad, raised between frames; a load asked for
// while another is under way is accepted and ends in its own event. A video
// watched to the end raises OnAdRewarded and then OnAdClosed; one closed early
// raises only OnAdClosed.
class AdSdkRewardedVideo {
public:
    virtual ~AdSdkRewardedVideo() = default;

    virtual void LoadAd(const AdSdkRequest& request, const std::string& adUnitId) = 0;
    // True only while a video is ready to show (not while one is playing).
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;

    AdSdkEvent<> OnAdLoaded;
    AdSdkEvent<const std::string&> OnAdFailedToLoad;
    AdSdkEvent<> OnAdOpening;
    AdSdkEvent<const AdSdkReward&> OnAdRewarded;
    AdSdkEvent<> OnAdClosed;
};
