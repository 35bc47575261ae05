/*
 * Shows the leaderboard and achievements screens as ServiceOverlay objects that share one object
 * name. OnScreen finds the current screen by that name, and Open uses it to dismiss the old screen
 * before building the next, so no state is kept here.
 */
#include "services/GameServicesPlatform.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "services/PlatformConfig.h"
#include "services/ServiceOverlay.h"

namespace {

constexpr const char* ScreenName = "GameServicesScreen";

ServiceOverlay* Open(engine::Engine& e, const char* title, const char* body, const char* picture) {
    if (ServiceOverlay* old = GameServicesPlatform::OnScreen(e)) old->Dismiss();
    ServiceOverlay::Look look;
    look.objectName = ScreenName;
    look.sortingOrder = GameServicesPlatform::OverlaySortingOrder;
    look.title = title;
    look.body = body;
    look.pictureSprite = picture;
    return ServiceOverlay::Build(e, look);
}

}  // namespace

// Ensure may create and load the configuration, so the first call can read the settings file.
bool GameServicesPlatform::IsAuthenticated(engine::Engine& e) { return PlatformConfig::Ensure(e).signedIn; }

ServiceOverlay* GameServicesPlatform::OnScreen(engine::Engine& e) {
    for (engine::GameObject* o : e.FindAll(ScreenName, true)) {
        auto* s = o->GetComponent<ServiceOverlay>();
        // A dismissed overlay can still be found while it closes; skipping it keeps Open from
        // dismissing it twice.
        if (s && !s->IsClosing()) return s;
    }
    return nullptr;
}

ServiceOverlay* GameServicesPlatform::ShowLeaderboardUI(engine::Engine& e) {
    if (!IsAuthenticated(e))
        return Open(e, "Leaderboards", "Leaderboards need sign-in.", "services/leaderboard");
    return Open(e, "Leaderboards", "No scores have been posted yet.", "services/leaderboard");
}

// Does not check sign-in itself; GameServicesManager::ShowAchievement does so before calling.
ServiceOverlay* GameServicesPlatform::ShowAchievementsUI(engine::Engine& e) {
    return Open(e, "Achievements", "No achievements unlocked yet.", "services/achievements");
}
