#pragma once
#include <string>

#include "services/AdSdkEvent.h"
#include "services/AdSdkRequest.h"

// A full-screen ad for one ad unit. A load ends in exactly one of
// OnAdLoaded or OnAdFailedToLoad, raised between frames, never inside the
// call that asked for it. After Destroy the ad raises nothing more; a card
// already on screen stays until the player closes it.
class AdSdkInterstitial {
public:
    virtual ~AdSdkInterstitial() = default;

    virtual void LoadAd(const AdSdkRequest& request) = 0;
    // True only while an ad is ready to show.
    virtual bool IsLoaded() const = 0;
    // Shows the loaded ad; does nothing (but log) when none is loaded.
    virtual void Show() = 0;
    virtual void Destroy() = 0;

    AdSdkEvent<> OnAdLoaded;
    AdSdkEvent<const std::string&> OnAdFailedToLoad;  // the reason
    AdSdkEvent<> OnAdOpening;
    AdSdkEvent<> OnAdClosed;
};
