#include "game/MatchServices.h"

#include <string>
#include <vector>

#include "services/AdMedManager.h"
#include "services/AnalyticsController.h"

void MatchServices::ShowInterstitial() {
    if (AdMedManager* ads = AdMedManager::Instance()) ads->ShowInterstitial();
}

bool MatchServices::IsRewardVideoAvailable() {
    AdMedManager* ads = AdMedManager::Instance();
    return ads && ads->IsRewardVideoAvailable();
}

void MatchServices::ShowRewardVideo() {
    if (AdMedManager* ads = AdMedManager::Instance()) ads->ShowRewardVideo();
}

void MatchServices::PostLevelStart(const char* playModeName) {
    if (AnalyticsController* a = AnalyticsController::Instance())
        a->PostEvent(AnalyticsController::EventID::LevelStart, false, {"mode", playModeName});
}

void MatchServices::PostGameComplete(const char* playModeName) {
    if (AnalyticsController* a = AnalyticsController::Instance())
        a->PostEvent(AnalyticsController::EventID::Game_Complete_Successfully, false, {"gameOver", playModeName});
}

