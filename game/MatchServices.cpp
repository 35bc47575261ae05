/*
 * Forwards each static call to the object of the matching service type, looked up afresh through
 * the current engine, so callers need no pointer to either.
 */
#include "game/MatchServices.h"

#include "engine/Engine.h"

namespace {

template <class T>
T* Service() {
    // Null covers both a missing engine and a missing service, so callers test one pointer.
    engine::Engine* e = engine::Engine::Current();
    return e ? e->CachedInstance<T>() : nullptr;
}

}  // namespace

void MatchServices::ShowInterstitial() {
    if (MatchAds* ads = Service<MatchAds>()) ads->ShowInterstitial();
}

bool MatchServices::IsRewardVideoAvailable() {
    MatchAds* ads = Service<MatchAds>();
    return ads && ads->IsRewardVideoAvailable();
}

void MatchServices::ShowRewardVideo() {
    if (MatchAds* ads = Service<MatchAds>()) ads->ShowRewardVideo();
}

void MatchServices::PostLevelStart(const char* playModeName) {
    if (MatchAnalytics* a = Service<MatchAnalytics>()) a->PostLevelStart(playModeName);
}

void MatchServices::PostGameComplete(const char* playModeName) {
    if (MatchAnalytics* a = Service<MatchAnalytics>()) a->PostGameComplete(playModeName);
}
