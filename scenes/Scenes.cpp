#include "scenes/Scenes.h"

#include "engine/Engine.h"
#include "scenes/EnterNameScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/MatchScene.h"
#include "scenes/TutorialScene.h"
#include "scenes/StartupScene.h"

// Each scene module adds its registration here, one line each.
void RegisterAllScenes(engine::Engine& engine) {
    (void)engine;
    RegisterEnterNameScene(engine);
    RegisterMainMenuScene(engine);
    RegisterTutorialScene(engine);
    RegisterStartupScene(engine);
    RegisterSampleScene(engine);
}
