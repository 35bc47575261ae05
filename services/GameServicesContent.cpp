/*
 * Gives a scene its GameServicesManager: the object of a loaded instance is returned, and only
 * without one is a new object made.
 */
#include "services/GameServicesContent.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "services/GameServicesManager.h"

engine::GameObject* BuildGameServicesManager(engine::Engine& engine) {
    if (GameServicesManager* existing = engine.CachedInstance<GameServicesManager>()) return existing->gameObject;
    engine::GameObject* o = engine.CreateObject("GameServicesManager");
    o->AddComponent<GameServicesManager>();
    return o;
}
