/*
 * Finds or builds the object that carries the analytics controller, giving a new one its key from
 * the platform settings.
 */
#include "services/AnalyticsContent.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "services/AnalyticsController.h"
#include "services/PlatformConfig.h"

engine::GameObject* BuildAnalyticsController(engine::Engine& engine) {
    // An existing controller is returned as it is: its key is not set again.
    if (AnalyticsController* existing = engine.CachedInstance<AnalyticsController>()) return existing->gameObject;
    PlatformConfig& config = PlatformConfig::Ensure(engine);
    // The key is set before the controller wakes and starts its session.
    engine::Engine::BuildScope scope(engine);
    engine::GameObject* o = engine.CreateObject("AnalyticsController");
    o->AddComponent<AnalyticsController>()->_apiKey = config.analyticsApiKey;
    return o;
}
