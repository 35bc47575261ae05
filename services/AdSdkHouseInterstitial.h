#pragma once
#include <string>

#include "services/AdSdkInterstitial.h"

class AdSdkHouse;

// One house interstitial: a card for one ad unit, loaded and shown through
// the house service that made it.
class AdSdkHouseInterstitial : public AdSdkInterstitial {
public:
    enum class State { Idle, Loading, Loaded, Shown, Destroyed };

    AdSdkHouseInterstitial(AdSdkHouse& service, int id, std::string adUnitId);
    ~AdSdkHouseInterstitial() override;

    void LoadAd(const AdSdkRequest& request) override;
    bool IsLoaded() const override { return state == State::Loaded; }
    void Show() override;
    void Destroy() override;

    State GetState() const { return state; }
    const std::string& AdUnitId() const { return adUnitId; }

    // --- the service reports back ------------------------------------------
    void LoadFinished(const std::string& failure);
    // The service is going away: the ad goes quiet, as if destroyed.
    void Detach() { state = State::Destroyed; }

private:
    AdSdkHouse& service;
    int id;
    std::string adUnitId;
    State state = State::Idle;
};
