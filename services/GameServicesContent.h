#pragma once

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

// A "GameServicesManager" object for a scene whose buttons open the
// leaderboard or achievements screens; an existing one is reused.
engine::GameObject* BuildGameServicesManager(engine::Engine& engine);
