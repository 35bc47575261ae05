#pragma once

namespace engine {
class Engine;
}
class ServiceOverlay;

// The platform's game-services layer: whether the local player is signed in
// (a platform setting, signed out by default) and the leaderboard and
// achievements screens. No scores or achievements are ever posted, so the
// screens say so plainly; signed out, the leaderboard asks for sign-in.
class GameServicesPlatform {
public:
    static constexpr int OverlaySortingOrder = 20000;

    static bool IsAuthenticated(engine::Engine& engine);
    // Each opens its screen (replacing one already open) and returns it.
    static ServiceOverlay* ShowLeaderboardUI(engine::Engine& engine);
    static ServiceOverlay* ShowAchievementsUI(engine::Engine& engine);
    // The screen on display, or null.
    static ServiceOverlay* OnScreen(engine::Engine& engine);
};
