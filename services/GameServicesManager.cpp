/*
 * Forwards a scene's buttons to GameServicesPlatform, passing along the engine this component
 * belongs to.
 */
#include "services/GameServicesManager.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "services/GameServicesPlatform.h"

// Also null when no engine is current, so callers must check.
GameServicesManager* GameServicesManager::Instance() {
    auto* e = engine::Engine::Current();
    return e ? e->CachedInstance<GameServicesManager>() : nullptr;
}

bool GameServicesManager::IsUserOnline() const { return GameServicesPlatform::IsAuthenticated(GetEngine()); }

// Needs no sign-in check, because the platform layer chooses the screen's text by sign-in state.
bool GameServicesManager::ShowLeaderBoard() {
    GameServicesPlatform::ShowLeaderboardUI(GetEngine());
    return true;
}

bool GameServicesManager::ShowAchievement() {
    if (!IsUserOnline()) {
        engine::Log::Print("User not authenticated");
        return false;
    }
    GameServicesPlatform::ShowAchievementsUI(GetEngine());
    StartSequence(NotifyIfServicesLogOut());
    return true;
}

engine::Sequence GameServicesManager::NotifyIfServicesLogOut() { co_await engine::NextFrame(); }
