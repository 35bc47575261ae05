/*
 * Moves one interstitial through its states and leaves the loading and drawing to the service.
 * LoadAd asks the service for a load, LoadFinished brings the result back, and Show hands over a
 * loaded ad once. The state is checked at the start of these steps, so calls out of order are
 * logged or ignored.
 */
#include "services/AdSdkHouseInterstitial.h"

#include <utility>

#include "engine/Log.h"
#include "services/AdSdkHouse.h"

AdSdkHouseInterstitial::AdSdkHouseInterstitial(AdSdkHouse& s, int i, std::string unit)
    : service(s), id(i), adUnitId(std::move(unit)) {}

AdSdkHouseInterstitial::~AdSdkHouseInterstitial() {
    // Destroy has already told the service to forget this id, and Detach means the service is
    // going away, so neither case calls it again.
    if (state != State::Destroyed) service.ForgetInterstitial(id);
}

void AdSdkHouseInterstitial::LoadAd(const AdSdkRequest&) {
    switch (state) {
        case State::Destroyed:
            engine::Log::Warning("AdSdk: LoadAd on a destroyed interstitial is ignored");
            return;
        case State::Loading:
            // The load under way ends in its own event.
            return;
        case State::Shown:
            engine::Log::Warning("AdSdk: an interstitial is shown once; create a new one to load again");
            return;
        case State::Idle:
        // Reloading a loaded ad gives it up at once: IsLoaded turns false, and a failed load
        // leaves the state Idle.
        case State::Loaded:
            state = State::Loading;
            service.RequestInterstitialLoad(id, adUnitId);
            return;
    }
}

void AdSdkHouseInterstitial::Show() {
    if (state != State::Loaded) {
        engine::Log::Warning("AdSdk: the interstitial is not loaded; nothing shown");
        return;
    }
    // The state stays Loaded here, so a later Show can still succeed; nothing retries by itself.
    if (service.OnScreen()) {
        engine::Log::Warning("AdSdk: another ad is on screen; the interstitial waits");
        return;
    }
    state = State::Shown;
    service.ShowInterstitialCard(id);
}

void AdSdkHouseInterstitial::Destroy() {
    if (state == State::Destroyed) return;
    state = State::Destroyed;
    service.ForgetInterstitial(id);
}

void AdSdkHouseInterstitial::LoadFinished(const std::string& failure) {
    // A result that arrives after Destroy or Detach is dropped without raising an event.
    if (state != State::Loading) return;
    if (failure.empty()) {
        state = State::Loaded;
        OnAdLoaded.Raise();
    } else {
        state = State::Idle;
        OnAdFailedToLoad.Raise(failure);
    }
}
