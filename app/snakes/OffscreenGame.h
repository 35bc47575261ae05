#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/desktop/OffscreenTarget.h"
#include "app/desktop/ScreenshotScript.h"
#include "engine/Engine.h"
#include "engine/render/KeyboardNavigator.h"
#include "engine/render/SceneRenderer.h"
#include "scenes/art/GameArt.h"

namespace engine {
class Preferences;
}

// The game without a window: the engine, its scenes and the two drawing
// stages compositing into a picture in memory, driven by a script or a test
// at 60 frames a second of game time (never of wall-clock time).
class OffscreenGame : public desktop::ScreenshotScript::Host {
public:
    static constexpr double FrameSeconds = 1.0 / 60;

    OffscreenGame(int width, int height, std::unique_ptr<engine::Preferences> prefs,
                  std::optional<uint64_t> seed = std::nullopt);
    bool Ok() const { return target.Ok(); }
    const std::string& Error() const { return target.Error(); }

    bool Start(const std::string& scene, std::string& error);
    // Composites the current frame into the picture.
    void Render();

    engine::Engine& GetEngine() { return engine; }
    engine::render::SceneRenderer& Renderer() { return *renderer; }
    engine::render::KeyboardNavigator& Navigator() { return navigator; }
    desktop::OffscreenTarget& Target() { return target; }

    // --- ScreenshotScript::Host ------------------------------------------
    void RunFrames(double seconds) override;
    void FastForward(double seconds) override;
    void TapAt(engine::Vec2 topLeftPixels) override;
    bool TapObject(const std::string& name, std::string& error) override;
    bool PressKey(const std::string& key, std::string& error) override;
    void Type(const std::string& text) override;
    bool LoadScene(const std::string& name, std::string& error) override;
    bool SetPrefInt(const std::string& key, int value) override;
    bool SetPrefString(const std::string& key, const std::string& value) override;
    bool Shot(const std::string& file, std::string& error) override;
    bool IsActive(const std::string& name) override;
    double RealTime() override;
    void SetTimeScale(float scale) override;

private:
    void Frame();

    // Declared so that the renderer's images go before the target they live in.
    desktop::OffscreenTarget target;
    GameArt art;
    std::unique_ptr<engine::render::SceneRenderer> renderer;
    engine::render::KeyboardNavigator navigator;
    engine::Engine engine;
};
