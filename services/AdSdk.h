#pragma once
#include <memory>
#include <string>

#include "services/AdSdkInterstitial.h"
#include "services/AdSdkRewardedVideo.h"

// The advertising service as the game sees it: interstitials made per ad
// unit, and one rewarded-video object for the whole app. Events are raised on
// the engine's main thread, between frames.
class AdSdk {
public:
    virtual ~AdSdk() = default;

    virtual std::unique_ptr<AdSdkInterstitial> CreateInterstitial(const std::string& adUnitId) = 0;
    // The app's one rewarded-video object; it lives as long as the AdSdk.
    virtual AdSdkRewardedVideo& RewardBasedVideo() = 0;
};
