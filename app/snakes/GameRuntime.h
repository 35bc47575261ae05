#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Math.h"

namespace engine {
class Engine;
class GameObject;
class Preferences;
namespace render {
class KeyboardNavigator;
}
}  // namespace engine

// What the window and the offscreen modes share: setting the engine up for
// the game, and acting on it as a player would.
namespace app {

// Drawn behind every scene; scenes with a background of their own cover it.
constexpr const char* Backdrop = "scene/backdrop";

// Warnings and errors go to the terminal; the other lines with verbose.
class TerminalLog {
public:
    explicit TerminalLog(bool verbose);
    ~TerminalLog();
    TerminalLog(const TerminalLog&) = delete;
    TerminalLog& operator=(const TerminalLog&) = delete;

private:
    int id;
};

// An installed game keeps its board and voice lines in share/ beside bin/;
// points the game there (through SNAKES_ASSETS_DIR) unless it is set.
void FindInstalledAssets();
// The stored preferences: on disk in the data folder (of the profile, if
// one is named), or in memory.
std::unique_ptr<engine::Preferences> MakePreferences(const std::optional<std::string>& profile, bool onDisk,
                                                     std::string& error);
// Registers the game's scenes and hands the engine its preferences.
void SetUpEngine(engine::Engine& e, std::unique_ptr<engine::Preferences> prefs, std::optional<uint64_t> seed);
// Loads a scene and runs the frame that switches to it.
bool StartScene(engine::Engine& e, const std::string& name, std::string& error);
// Sounds are heard from where the main camera stands.
void FollowCamera(engine::Engine& e);
// A scene object's centre in the UI's logical units: UI objects by their
// rectangle, world objects through the main camera. False when it has none.
bool ObjectCentre(const engine::Engine& e, const engine::GameObject& o, engine::Vec2& out);
// A key as the window handles it: escape, enter, space, tab, shift-tab, backspace,
// and the text field's delete, left, right, home, end and select-all.
bool PressKey(engine::Engine& e, engine::render::KeyboardNavigator& navigator, const std::string& key,
              std::string& error);

}  // namespace app
