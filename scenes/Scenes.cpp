#include "scenes/Scenes.h"

#include "engine/Engine.h"

// Each scene module adds its registration here, one line each.
void RegisterAllScenes(engine::Engine& engine) {
    (void)engine;
}
