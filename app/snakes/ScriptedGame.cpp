/*
 * Carries out the steps of a script on the engine, by pushing input or by calling the engine
 * directly, and leaves the running of a frame to the derived class. Taps and text only go into the
 * engine's input, so a script runs frames after them before it looks at the result.
 */
#include "app/snakes/ScriptedGame.h"

#include "app/snakes/DefaultControl.h"
#include "app/snakes/GameRuntime.h"
#include "engine/GameObject.h"
#include "engine/Preferences.h"

ScriptedGame::ScriptedGame(std::unique_ptr<engine::Preferences> prefs, std::optional<uint64_t> seed) {
    navigator.SetDefaultAction(DefaultControl);
    app::SetUpEngine(engine, std::move(prefs), seed);
}

bool ScriptedGame::Start(const std::string& scene, std::string& error) { return app::StartScene(engine, scene, error); }

void ScriptedGame::FastForward(double seconds) { engine.FastForward(seconds); }

void ScriptedGame::TapAt(engine::Vec2 p) {
    // From the top-left corner of the logical screen, whatever its shape.
    engine::Vec2 screen = engine.ScreenSize();
    // Input counts from the centre with y upwards: on a 1080x1920 screen the corner (0, 0) becomes
    // (-540, 960), and (540, 960) becomes (0, 0).
    engine.GetInput().PushTap({p.x - screen.x / 2, screen.y / 2 - p.y});
}

bool ScriptedGame::TapObject(const std::string& name, std::string& error) {
    engine::GameObject* o = engine.Find(name);
    if (!o || !o->ActiveInHierarchy()) {
        error = "no active object named '" + name + "'";
        return false;
    }
    engine::Vec2 at;
    if (!app::ObjectCentre(engine, *o, at)) {
        error = "'" + name + "' has no place on screen";
        return false;
    }
    // Only the point is passed on, not the object. ObjectCentre already counts from the centre, so
    // TapAt's conversion would shift it wrongly.
    engine.GetInput().PushTap(at);
    return true;
}

bool ScriptedGame::PressKey(const std::string& key, std::string& error) {
    return app::PressKey(engine, navigator, key, error);
}

void ScriptedGame::Type(const std::string& text) { engine.GetInput().PushText(text); }

bool ScriptedGame::LoadScene(const std::string& name, std::string& error) {
    if (!engine.LoadScene(name)) {
        error = "cannot load scene '" + name + "'";
        return false;
    }
    // The switch happens at the end of a frame, so one is run here and the script's next step
    // meets the new scene.
    Frame();
    return true;
}

bool ScriptedGame::SetPrefInt(const std::string& key, int value) { return engine.Prefs().SetInt(key, value); }

bool ScriptedGame::SetPrefString(const std::string& key, const std::string& value) {
    return engine.Prefs().SetString(key, value);
}

bool ScriptedGame::IsActive(const std::string& name) {
    engine::GameObject* o = engine.Find(name);
    return o && o->ActiveInHierarchy();
}

// Read from the unscaled clock, so SetTimeScale does not stretch it.
double ScriptedGame::RealTime() { return engine.GetTime().unscaledTime; }

void ScriptedGame::SetTimeScale(float scale) { engine.SetTimeScale(scale); }
