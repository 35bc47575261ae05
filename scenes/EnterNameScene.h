#pragma once

namespace engine {
class Engine;
}

// "EnterName": the first-launch screen where the player types a name.
void RegisterEnterNameScene(engine::Engine& e);
