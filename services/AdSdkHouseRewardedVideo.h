/*
 * Holds the state of the rewarded video as two separate flags, so that a load can finish while a
 * video plays.
 */
#pragma once
#include <string>

#include "services/AdSdkRewardedVideo.h"

class AdSdkHouse;

// The house service's one rewarded video.
class AdSdkHouseRewardedVideo : public AdSdkRewardedVideo {
public:
    explicit AdSdkHouseRewardedVideo(AdSdkHouse& service) : service(service) {}

    void LoadAd(const AdSdkRequest& request, const std::string& adUnitId) override;
    // A load that ends during playback sets ready, but this stays false until PlaybackEnded clears
    // playing; the new video can then be shown.
    bool IsLoaded() const override { return ready && !playing; }
    void Show() override;

    bool IsPlaying() const { return playing; }
    int LoadsUnderWay() const { return loadsUnderWay; }

    // --- the service reports back ------------------------------------------
    void LoadFinished(const std::string& failure);
    void PlaybackEnded() { playing = false; }

private:
    AdSdkHouse& service;
    bool ready = false;
    bool playing = false;
    int loadsUnderWay = 0;
};
