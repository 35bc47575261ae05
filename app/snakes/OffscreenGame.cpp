#include "app/snakes/OffscreenGame.h"

#include <cmath>

#include "app/snakes/DefaultControl.h"
#include "app/snakes/GameRuntime.h"
#include "engine/Preferences.h"

OffscreenGame::OffscreenGame(int width, int height, std::unique_ptr<engine::Preferences> prefs,
                             std::optional<uint64_t> seed)
    : target(width, height) {
    if (target.Ok()) {
        renderer = std::make_unique<engine::render::SceneRenderer>(target.Compositor(), &art);
        renderer->backdrop = app::Backdrop;
    }
    navigator.SetDefaultAction(DefaultControl);
    app::SetUpEngine(engine, std::move(prefs), seed);
}

bool OffscreenGame::Start(const std::string& scene, std::string& error) {
    return app::StartScene(engine, scene, error);
}

void OffscreenGame::Render() {
    if (!renderer) return;
    renderer->focus = navigator.Focused(engine);
    renderer->Render(engine);
}

void OffscreenGame::Frame() {
    engine.Tick(FrameSeconds);
    app::FollowCamera(engine);
}

void OffscreenGame::RunFrames(double seconds) {
    long frames = std::lround(seconds / FrameSeconds);
    for (long i = 0; i < frames && !engine.QuitRequested(); ++i) Frame();
}

void OffscreenGame::FastForward(double seconds) { engine.FastForward(seconds); }

void OffscreenGame::TapAt(engine::Vec2 p) { engine.GetInput().PushTap({p.x - 540, 960 - p.y}); }

bool OffscreenGame::TapObject(const std::string& name, std::string& error) {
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
    engine.GetInput().PushTap(at);
    return true;
}

bool OffscreenGame::PressKey(const std::string& key, std::string& error) {
    return app::PressKey(engine, navigator, key, error);
}

void OffscreenGame::Type(const std::string& text) { engine.GetInput().PushText(text); }

bool OffscreenGame::LoadScene(const std::string& name, std::string& error) {
    if (!engine.LoadScene(name)) {
        error = "cannot load scene '" + name + "'";
        return false;
    }
    Frame();
    return true;
}

bool OffscreenGame::SetPrefInt(const std::string& key, int value) { return engine.Prefs().SetInt(key, value); }

bool OffscreenGame::SetPrefString(const std::string& key, const std::string& value) {
    return engine.Prefs().SetString(key, value);
}

bool OffscreenGame::Shot(const std::string& file, std::string& error) {
    Render();
    return target.SavePng(file, error);
}

bool OffscreenGame::IsActive(const std::string& name) {
    engine::GameObject* o = engine.Find(name);
    return o && o->ActiveInHierarchy();
}

double OffscreenGame::RealTime() { return engine.GetTime().unscaledTime; }

void OffscreenGame::SetTimeScale(float scale) { engine.SetTimeScale(scale); }
