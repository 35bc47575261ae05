/*
 * Passes video loads and playback to the service and keeps two flags and a counter in step with
 * its reports. A finished load sets ready, and Show trades ready for playing.
 */
#include "services/AdSdkHouseRewardedVideo.h"

#include "engine/Log.h"
#include "services/AdSdkHouse.h"

void AdSdkHouseRewardedVideo::LoadAd(const AdSdkRequest&, const std::string& adUnitId) {
    ++loadsUnderWay;
    service.RequestVideoLoad(adUnitId);
}

void AdSdkHouseRewardedVideo::Show() {
    if (!IsLoaded()) {
        engine::Log::Warning("AdSdk: no rewarded video is ready; nothing shown");
        return;
    }
    if (service.OnScreen()) {
        engine::Log::Warning("AdSdk: another ad is on screen; the video waits");
        return;
    }
    ready = false;
    playing = true;
    service.PlayVideo();
}

void AdSdkHouseRewardedVideo::LoadFinished(const std::string& failure) {
    // The counter stops at zero if a report comes without a matching LoadAd.
    if (loadsUnderWay > 0) --loadsUnderWay;
    if (failure.empty()) {
        ready = true;
        OnAdLoaded.Raise();
    } else {
        // A failed load leaves ready alone, so a video that was loaded earlier can still be shown.
        OnAdFailedToLoad.Raise(failure);
    }
}
