/*
 * Holds the steps that the ways of running the game have in common, from choosing the preferences
 * to acting as the player. SetUpEngine has to run before StartScene, which finds only scenes that
 * are registered. After that a host calls FollowCamera as frames pass and uses ObjectCentre and
 * PressKey to turn names into input. Apart from the log sink's id, the state lives in the engine
 * passed in and in the SNAKES_ASSETS_DIR variable.
 */
#include "app/snakes/GameRuntime.h"

// The browser build shares this file but has no SDL and no installed folder.
#ifndef __EMSCRIPTEN__
#include <SDL.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/Audio.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/DataDirectory.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "engine/render/KeyboardNavigator.h"
#include "scenes/Scenes.h"

namespace app {

// The sink copies the flag instead of pointing back at this object; the id is kept so that the
// destructor can take the sink out again.
TerminalLog::TerminalLog(bool verbose) {
    id = engine::Log::AddSink([verbose](engine::Log::Level level, std::string_view line) {
        if (level == engine::Log::Level::Info && !verbose) return;
        const char* tag = level == engine::Log::Level::Error     ? "error: "
                          : level == engine::Log::Level::Warning ? "warning: "
                                                                 : "";
        // A string_view need not end in a zero byte, so its length is passed along, as the int
        // that this format expects.
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
    });
}

TerminalLog::~TerminalLog() { engine::Log::RemoveSink(id); }

void FindInstalledAssets() {
#ifndef __EMSCRIPTEN__
    if (const char* set = std::getenv("SNAKES_ASSETS_DIR"); set && *set) return;
    // SDL hands over ownership of this string, so it is freed as soon as folder holds a copy. The
    // path ends in a separator: /opt/game/bin/ leads to /opt/game/bin/../share/snakes-and-ladders.
    char* base = SDL_GetBasePath();
    if (!base) return;
    std::string folder = std::string(base) + "../share/snakes-and-ladders";
    SDL_free(base);
    // The folder counts only when the classic board opens in it; otherwise the environment is left
    // alone.
    if (std::ifstream(folder + "/boards/classic.json").good()) setenv("SNAKES_ASSETS_DIR", folder.c_str(), 0);
#endif
}

std::unique_ptr<engine::Preferences> MakePreferences(const std::optional<std::string>& profile, bool onDisk,
                                                     std::string& error) {
    if (!onDisk) return std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    engine::DataDirectory::Result dir = engine::DataDirectory::Resolve(profile);
    if (!dir) {
        error = dir.error;
        return nullptr;
    }
    auto prefs = std::make_unique<engine::Preferences>(engine::FilePreferenceStorage::InDirectory(dir.path));
    // Trouble while loading is logged and the preferences are still returned; null comes only from
    // a data folder that cannot be resolved.
    const auto& load = prefs->LoadResult();
    if (!load.message.empty()) engine::Log::Warning("Preferences: ", load.message);
    return prefs;
}

// Without a seed the random generator keeps the state the engine gave it, and null prefs leave the
// engine's present preferences in place.
void SetUpEngine(engine::Engine& e, std::unique_ptr<engine::Preferences> prefs, std::optional<uint64_t> seed) {
    e.MakeCurrent();
    if (seed) e.GetRandom().Seed(*seed);
    if (prefs) e.SetPreferences(std::move(prefs));
    RegisterAllScenes(e);
}

bool StartScene(engine::Engine& e, const std::string& name, std::string& error) {
    if (!e.HasScene(name)) {
        error = "no scene named '" + name + "'";
        return false;
    }
    e.LoadScene(name);
    e.Tick(0);  // the switch happens at the end of a frame
    return true;
}

void FollowCamera(engine::Engine& e) {
    if (engine::GameObject* cam = e.FindWithTag("MainCamera")) e.GetAudio().listener = cam->transform.Position();
}

bool ObjectCentre(const engine::Engine& e, const engine::GameObject& o, engine::Vec2& out) {
    // The topmost ancestor decides the space: under a Canvas the world matrix already yields UI
    // units, anything else is seen through the camera.
    const engine::GameObject* root = &o;
    while (root->Parent()) root = root->Parent();
    const engine::Transform& t = o.transform;
    if (root->GetComponent<engine::Canvas>()) {
        // Local coordinates start at the pivot, so the centre lies (0.5 - pivot) of the size away:
        // a pivot of (0, 0.5) and a size of 200x80 give (100, 0) before the matrix is applied.
        out = t.WorldMatrix().Apply({(0.5f - t.pivot.x) * t.size.x, (0.5f - t.pivot.y) * t.size.y});
        return true;
    }
    engine::GameObject* camObject = e.FindWithTag("MainCamera");
    const engine::Camera* cam = camObject ? camObject->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return false;
    engine::Vec3 p = t.Position(), c = cam->transform->Position();
    // Measured from the camera and scaled to logical units: at 100 pixels per unit, a point 2 to
    // the right and 1 lower gives (200, -100).
    out = {(p.x - c.x) * cam->pixelsPerUnit, (p.y - c.y) * cam->pixelsPerUnit};
    return true;
}

bool PressKey(engine::Engine& e, engine::render::KeyboardNavigator& nav, const std::string& key, std::string& error) {
    auto& in = e.GetInput();
    // Down and up are pushed together, so no key stays held after the call.
    auto tap = [&](engine::Key k) {
        in.PushKeyDown(k);
        in.PushKeyUp(k);
    };
    if (key == "escape" || key == "back") {
        tap(engine::Key::Escape);
    } else if (key == "enter" || key == "return") {
        // The navigator operates its control and the key is pushed as well, so code that listens
        // for Return still gets it.
        nav.Activate(e);
        tap(engine::Key::Return);
    } else if (key == "space") {
        nav.Activate(e);
        tap(engine::Key::Space);
    } else if (key == "tab") {
        nav.FocusNext(e, false);
        tap(engine::Key::Tab);
    } else if (key == "shift-tab") {
        // Both directions push the same Tab key; only the flag given to FocusNext carries the
        // shift.
        nav.FocusNext(e, true);
        tap(engine::Key::Tab);
    } else if (key == "backspace") {
        tap(engine::Key::Backspace);
    } else if (key == "delete") {
        tap(engine::Key::Delete);
    } else if (key == "left") {
        tap(engine::Key::Left);
    } else if (key == "right") {
        tap(engine::Key::Right);
    } else if (key == "home") {
        tap(engine::Key::Home);
    } else if (key == "end") {
        tap(engine::Key::End);
    } else if (key == "select-all") {
        tap(engine::Key::SelectAll);
    } else {
        // A key added to the chain above belongs in this list too; "back" and "return" are
        // accepted as aliases without being named here.
        error = "unknown key '" + key +
                "' (escape, enter, space, tab, shift-tab, backspace, delete, left, right, home, end, select-all)";
        return false;
    }
    return true;
}

}  // namespace app
