#include "app/snakes/OffscreenGame.h"

#include <cmath>

#include "app/snakes/GameRuntime.h"
#include "engine/Preferences.h"

OffscreenGame::OffscreenGame(int width, int height, std::unique_ptr<engine::Preferences> prefs,
                             std::optional<uint64_t> seed)
    : ScriptedGame(std::move(prefs), seed), target(std::make_unique<desktop::OffscreenTarget>(width, height)) {
    MakeRenderer();
}

void OffscreenGame::MakeRenderer() {
    if (!target->Ok()) return;
    renderer = std::make_unique<engine::render::SceneRenderer>(target->Compositor(), &art);
    renderer->backdrop = app::Backdrop;
    // Scenes built from here on are built for this picture's screen.
    renderer->FitScreen(engine);
    // A tap in a text field puts its caret under the finger, measured as drawn.
    engine.SetTextMeasure([this](std::string_view text, float size, bool bold) {
        return renderer ? renderer->MeasureText(text, size, bold) : 0.0f;
    });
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

bool OffscreenGame::Shot(const std::string& file, std::string& error) {
    Render();
    return target->SavePng(file, error);
}

bool OffscreenGame::Resize(int width, int height, std::string& error) {
    auto fresh = std::make_unique<desktop::OffscreenTarget>(width, height);
    if (!fresh->Ok()) {
        error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " picture: " + fresh->Error();
        return false;
    }
    // The old renderer's images belong to the old picture: they go before it does.
    renderer.reset();
    target = std::move(fresh);
    MakeRenderer();
    return true;
}
