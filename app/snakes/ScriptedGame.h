#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/desktop/ScreenshotScript.h"
#include "engine/Engine.h"
#include "engine/render/KeyboardNavigator.h"

namespace engine {
class Preferences;
}

// What a script does to the game the same way in the window and offscreen:
// taps, keys, typing, scenes, preferences and the clock. Each mode adds how
// frames are run and shown, how it is resized and how a shot is taken.
class ScriptedGame : public desktop::ScreenshotScript::Host {
public:
    ScriptedGame(std::unique_ptr<engine::Preferences> prefs, std::optional<uint64_t> seed);

    bool Start(const std::string& scene, std::string& error);
    engine::Engine& GetEngine() { return engine; }
    engine::render::KeyboardNavigator& Navigator() { return navigator; }

    void FastForward(double seconds) override;
    void TapAt(engine::Vec2 topLeftPixels) override;
    bool TapObject(const std::string& name, std::string& error) override;
    bool PressKey(const std::string& key, std::string& error) override;
    void Type(const std::string& text) override;
    bool LoadScene(const std::string& name, std::string& error) override;
    bool SetPrefInt(const std::string& key, int value) override;
    bool SetPrefString(const std::string& key, const std::string& value) override;
    bool IsActive(const std::string& name) override;
    double RealTime() override;
    void SetTimeScale(float scale) override;

protected:
    // One frame of game time.
    virtual void Frame() = 0;

    engine::render::KeyboardNavigator navigator;
    engine::Engine engine;
};
