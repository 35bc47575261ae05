#pragma once

namespace engine {
class Engine;
}

// Registers every scene of the game with the engine, by its name.
void RegisterAllScenes(engine::Engine& engine);
