#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/desktop/OffscreenTarget.h"
#include "app/snakes/ScriptedGame.h"
#include "engine/render/SceneRenderer.h"
#include "scenes/art/GameArt.h"

namespace engine {
class Preferences;
}

// The game without a window: the engine, its scenes and the two drawing
// stages compositing into a picture in memory, driven by a script or a test
// at 60 frames a second of game time (never of wall-clock time).
class OffscreenGame : public ScriptedGame {
public:
    static constexpr double FrameSeconds = 1.0 / 60;

    OffscreenGame(int width, int height, std::unique_ptr<engine::Preferences> prefs,
                  std::optional<uint64_t> seed = std::nullopt);
    bool Ok() const { return target->Ok(); }
    const std::string& Error() const { return target->Error(); }

    // Composites the current frame into the picture.
    void Render();

    engine::render::SceneRenderer& Renderer() { return *renderer; }
    desktop::OffscreenTarget& Target() { return *target; }

    // --- ScreenshotScript::Host ------------------------------------------
    void RunFrames(double seconds) override;
    bool Shot(const std::string& file, std::string& error) override;
    // A picture of the new size, drawn afresh; the old one stays if the new
    // one cannot be made.
    bool Resize(int width, int height, std::string& error) override;

private:
    void Frame() override;
    void MakeRenderer();

    std::unique_ptr<desktop::OffscreenTarget> target;
    GameArt art;
    // Declared after the target: the renderer's images live in the target's
    // compositor and must go first.
    std::unique_ptr<engine::render::SceneRenderer> renderer;
};
