#pragma once

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// The "AnalyticsController" object of a scene. A controller that already
// lives (one kept across loads by the first scene) is reused, so the session
// is not started again for every match.
engine::GameObject* BuildAnalyticsController(engine::Engine& engine);
