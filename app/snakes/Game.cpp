#include "app/snakes/Game.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/desktop/DesktopInput.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/OffscreenTarget.h"
#include "app/desktop/ScreenshotScript.h"
#include "app/desktop/SdlAudioOut.h"
#include "app/snakes/DefaultControl.h"
#include "engine/Audio.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/DataDirectory.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "engine/render/KeyboardNavigator.h"
#include "engine/render/SceneRenderer.h"
#include "scenes/Scenes.h"
#include "scenes/art/GameArt.h"

namespace {

constexpr const char* Title = "Snakes & Ladders";
constexpr const char* FirstScene = "Startup";
// Behind every scene; scenes with a background of their own cover it.
constexpr const char* Backdrop = "scene/backdrop";
constexpr double FrameSeconds = 1.0 / 60;

struct Options {
    bool help = false;
    bool verbose = false;
    std::string screenshot;
    std::string scene;
    std::string script;
    std::optional<std::string> profile;
    double after = 1.0;
    int width = 1080, height = 1920;        // of a screenshot
    int windowWidth = 540, windowHeight = 960;
    std::optional<uint64_t> seed;
};

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: snakes [--profile NAME] [--window WxH] [--scene NAME] [--verbose]\n"
                 "       snakes --screenshot FILE.png --scene NAME [--after SECONDS] [--script FILE]\n"
                 "              [--size WxH] [--seed N] [--profile NAME]\n"
                 "       snakes simulate ...   (see snakes simulate --help)\n"
                 "\n"
                 "With no options the game opens its window. --screenshot renders offscreen, without a\n"
                 "window or display, after the script (see docs/screenshot-script.md) and SECONDS more\n"
                 "(default 1). --profile keeps a separate set of stored preferences.\n");
}

bool ParseSize(const std::string& s, int& w, int& h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    if (std::sscanf(s.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (a < 16 || b < 16 || a > 8192 || b > 8192) return false;
    w = a;
    h = b;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (arg == "--scene") {
            if (!value(o.scene)) return false;
        } else if (arg == "--script") {
            if (!value(o.script)) return false;
        } else if (arg == "--profile") {
            if (!value(v)) return false;
            std::string why;
            if (!engine::DataDirectory::IsValidProfileName(v, &why)) {
                error = "--profile: " + why;
                return false;
            }
            o.profile = v;
        } else if (arg == "--after") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.after = std::strtod(v.c_str(), &end);
            if (!end || *end || !std::isfinite(o.after) || o.after < 0 || o.after > 24 * 3600) {
                error = "--after needs a number of seconds";
                return false;
            }
        } else if (arg == "--size") {
            if (!value(v)) return false;
            if (!ParseSize(v, o.width, o.height)) {
                error = "--size needs WIDTHxHEIGHT (16 to 8192 each)";
                return false;
            }
        } else if (arg == "--window") {
            if (!value(v)) return false;
            if (!ParseSize(v, o.windowWidth, o.windowHeight)) {
                error = "--window needs WIDTHxHEIGHT (16 to 8192 each)";
                return false;
            }
        } else if (arg == "--seed") {
            if (!value(v)) return false;
            char* end = nullptr;
            unsigned long long s = std::strtoull(v.c_str(), &end, 10);
            if (!end || *end || v.empty() || v[0] == '-') {
                error = "--seed needs a whole number";
                return false;
            }
            o.seed = s;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (o.screenshot.empty() && (!o.script.empty())) {
        error = "--script needs --screenshot";
        return false;
    }
    if (!o.screenshot.empty() && o.scene.empty()) {
        error = "--screenshot needs --scene NAME";
        return false;
    }
    return true;
}

// Warnings and errors always reach the terminal; the rest with --verbose.
class TerminalLog {
public:
    explicit TerminalLog(bool verbose) {
        id = engine::Log::AddSink([verbose](engine::Log::Level level, std::string_view line) {
            if (level == engine::Log::Level::Info && !verbose) return;
            const char* tag = level == engine::Log::Level::Error ? "error: " : level == engine::Log::Level::Warning ? "warning: " : "";
            std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
        });
    }
    ~TerminalLog() { engine::Log::RemoveSink(id); }

private:
    int id;
};

std::unique_ptr<engine::Preferences> MakePreferences(const Options& o, bool onDisk, std::string& error) {
    if (!onDisk) return std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    engine::DataDirectory::Result dir = engine::DataDirectory::Resolve(o.profile);
    if (!dir) {
        error = dir.error;
        return nullptr;
    }
    auto prefs = std::make_unique<engine::Preferences>(engine::FilePreferenceStorage::InDirectory(dir.path));
    const auto& load = prefs->LoadResult();
    if (!load.message.empty()) engine::Log::Warning("Preferences: ", load.message);
    return prefs;
}

// The sounds of a scene are heard from where its camera stands.
void FollowCamera(engine::Engine& e) {
    engine::GameObject* cam = e.FindWithTag("MainCamera");
    if (cam) e.GetAudio().listener = cam->transform.Position();
}

// A scene object's centre in the UI's logical units: UI objects by their
// rectangle, world objects through the main camera.
bool ObjectCentre(const engine::Engine& e, const engine::GameObject& o, engine::Vec2& out) {
    const engine::GameObject* root = &o;
    while (root->Parent()) root = root->Parent();
    const engine::Transform& t = o.transform;
    if (root->GetComponent<engine::Canvas>()) {
        out = t.WorldMatrix().Apply({(0.5f - t.pivot.x) * t.size.x, (0.5f - t.pivot.y) * t.size.y});
        return true;
    }
    engine::GameObject* camObject = e.FindWithTag("MainCamera");
    const engine::Camera* cam = camObject ? camObject->GetComponent<engine::Camera>() : nullptr;
    if (!cam) return false;
    engine::Vec3 p = t.Position(), c = cam->transform->Position();
    out = {(p.x - c.x) * cam->pixelsPerUnit, (p.y - c.y) * cam->pixelsPerUnit};
    return true;
}

bool StartScene(engine::Engine& e, const std::string& name) {
    if (!e.HasScene(name)) {
        std::fprintf(stderr, "snakes: no scene named '%s'\n", name.c_str());
        return false;
    }
    e.LoadScene(name);
    e.Tick(0);  // the switch happens at the end of a frame
    return true;
}

// Keys as the window handles them, for scripts.
bool PressKey(engine::Engine& e, engine::render::KeyboardNavigator& nav, const std::string& key, std::string& error) {
    auto& in = e.GetInput();
    auto tap = [&](engine::Key k) {
        in.PushKeyDown(k);
        in.PushKeyUp(k);
    };
    if (key == "escape" || key == "back") {
        tap(engine::Key::Escape);
    } else if (key == "enter" || key == "return") {
        nav.Activate(e);
        tap(engine::Key::Return);
    } else if (key == "space") {
        nav.Activate(e);
        tap(engine::Key::Space);
    } else if (key == "tab") {
        nav.FocusNext(e, false);
        tap(engine::Key::Tab);
    } else if (key == "shift-tab") {
        nav.FocusNext(e, true);
        tap(engine::Key::Tab);
    } else if (key == "backspace") {
        tap(engine::Key::Backspace);
    } else {
        error = "unknown key '" + key + "' (escape, enter, space, tab, shift-tab, backspace)";
        return false;
    }
    return true;
}

class ScriptHost : public desktop::ScreenshotScript::Host {
public:
    ScriptHost(engine::Engine& e, engine::render::KeyboardNavigator& n, engine::render::SceneRenderer& r,
               desktop::OffscreenTarget& t)
        : engine(e), navigator(n), renderer(r), target(t) {}

    void RunFrames(double seconds) override {
        long frames = std::lround(seconds / FrameSeconds);
        for (long i = 0; i < frames && !engine.QuitRequested(); ++i) Frame(FrameSeconds);
    }
    void FastForward(double seconds) override { engine.FastForward(seconds); }
    void TapAt(engine::Vec2 p) override { engine.GetInput().PushTap({p.x - 540, 960 - p.y}); }
    bool TapObject(const std::string& name, std::string& error) override {
        engine::GameObject* o = engine.Find(name);
        engine::Vec2 at;
        if (!o || !o->ActiveInHierarchy()) {
            error = "no active object named '" + name + "'";
            return false;
        }
        if (!ObjectCentre(engine, *o, at)) {
            error = "'" + name + "' has no place on screen";
            return false;
        }
        engine.GetInput().PushTap(at);
        return true;
    }
    bool PressKey(const std::string& key, std::string& error) override {
        return ::PressKey(engine, navigator, key, error);
    }
    void Type(const std::string& text) override { engine.GetInput().PushText(text); }
    bool LoadScene(const std::string& name, std::string& error) override {
        if (!engine.LoadScene(name)) {
            error = "cannot load scene '" + name + "'";
            return false;
        }
        Frame(FrameSeconds);
        return true;
    }
    bool SetPrefInt(const std::string& key, int value) override { return engine.Prefs().SetInt(key, value); }
    bool SetPrefString(const std::string& key, const std::string& value) override {
        return engine.Prefs().SetString(key, value);
    }
    bool Shot(const std::string& file, std::string& error) override {
        renderer.focus = navigator.Focused(engine);
        renderer.Render(engine);
        return target.SavePng(file, error);
    }
    bool IsActive(const std::string& name) override {
        engine::GameObject* o = engine.Find(name);
        return o && o->ActiveInHierarchy();
    }
    double RealTime() override { return engine.GetTime().unscaledTime; }
    void SetTimeScale(float scale) override { engine.SetTimeScale(scale); }

private:
    void Frame(double dt) {
        engine.Tick(dt);
        FollowCamera(engine);
    }

    engine::Engine& engine;
    engine::render::KeyboardNavigator& navigator;
    engine::render::SceneRenderer& renderer;
    desktop::OffscreenTarget& target;
};

void SetUp(engine::Engine& e, const Options& o, std::unique_ptr<engine::Preferences> prefs) {
    e.MakeCurrent();
    if (o.seed) e.GetRandom().Seed(*o.seed);
    e.SetPreferences(std::move(prefs));
    RegisterAllScenes(e);
}

int RunScreenshot(const Options& o) {
    TerminalLog log(o.verbose);
    desktop::ScreenshotScript script;
    std::string error;
    if (!o.script.empty() && !script.Load(o.script, error)) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        return 2;
    }
    // Without a profile the run starts from defaults and stores nothing.
    auto prefs = MakePreferences(o, o.profile.has_value(), error);
    if (!prefs) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        return 1;
    }
    desktop::OffscreenTarget target(o.width, o.height);
    if (!target.Ok()) {
        std::fprintf(stderr, "snakes: cannot make a %dx%d picture: %s\n", o.width, o.height, target.Error().c_str());
        return 1;
    }
    engine::Engine e;
    SetUp(e, o, std::move(prefs));
    GameArt art;
    engine::render::SceneRenderer renderer(target.Compositor(), &art);
    renderer.backdrop = Backdrop;
    engine::render::KeyboardNavigator navigator;
    navigator.SetDefaultAction(DefaultControl);
    if (!StartScene(e, o.scene)) return 2;
    ScriptHost host(e, navigator, renderer, target);
    if (!script.Run(host, error)) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        return 3;
    }
    host.RunFrames(o.after);
    if (!host.Shot(o.screenshot, error)) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int RunWindow(const Options& o) {
    TerminalLog log(o.verbose);
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr,
                     "snakes: no display to open a window on (%s); render offscreen instead with "
                     "snakes --screenshot FILE.png --scene MainMenu\n",
                     SDL_GetError());
        return 1;
    }
    std::string error;
    auto prefs = MakePreferences(o, true, error);
    if (!prefs) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    int result = 0;
    {
        desktop::DesktopWindow window;
        if (!window.Open(Title, o.windowWidth, o.windowHeight, error)) {
            std::fprintf(stderr,
                         "snakes: cannot open a window (%s); render offscreen instead with "
                         "snakes --screenshot FILE.png --scene MainMenu\n",
                         error.c_str());
            SDL_Quit();
            return 1;
        }
        engine::Engine e;
        SetUp(e, o, std::move(prefs));
        auto audio = std::make_unique<desktop::SdlAudioOut>();
        if (audio->Open(error)) {
            e.GetAudio().SetOutput(std::move(audio));
        } else if (o.verbose) {
            std::fprintf(stderr, "snakes: no sound (%s); playing on silently\n", error.c_str());
        }

        GameArt art;
        auto renderer = std::make_unique<engine::render::SceneRenderer>(window.Target().Compositor(), &art);
        renderer->backdrop = Backdrop;
        engine::render::KeyboardNavigator navigator;
        navigator.SetDefaultAction(DefaultControl);
        desktop::DesktopInput input(e, navigator, window,
                                    [&](engine::Vec2 px) { return renderer->GetViewport().ToLogical(px); });
        if (!StartScene(e, o.scene.empty() ? FirstScene : o.scene)) {
            result = 2;
        } else {
            using Clock = std::chrono::steady_clock;
            auto last = Clock::now();
            bool textInput = true;
            bool running = true;
            while (running) {
                auto frameStart = Clock::now();
                SDL_Event ev;
                bool refresh = false;
                while (SDL_PollEvent(&ev)) {
                    if (ev.type == SDL_WINDOWEVENT) {
                        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED) {
                            if (window.SyncSize()) {
                                renderer = std::make_unique<engine::render::SceneRenderer>(window.Target().Compositor(), &art);
                                renderer->backdrop = Backdrop;
                            }
                        }
                        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) refresh = true;
                    }
                    if (!input.Handle(ev)) running = false;
                }
                double dt = std::chrono::duration<double>(frameStart - last).count();
                last = frameStart;
                // A stall (a dragged window, a debugger) must not jump the game ahead.
                e.Tick(std::min(dt, 0.1));
                if (e.QuitRequested()) running = false;
                FollowCamera(e);

                renderer->focus = navigator.Focused(e);
                const auto& changed = renderer->Render(e);
                if (!changed.empty())
                    window.Present(changed);
                else if (refresh)
                    window.Refresh();

                bool wantText = input.TextFieldFocused();
                if (wantText != textInput) {
                    wantText ? SDL_StartTextInput() : SDL_StopTextInput();
                    textInput = wantText;
                }
                // Sleep out the rest of the frame: an idle screen costs next to nothing.
                auto spent = Clock::now() - frameStart;
                auto frame = std::chrono::duration<double>(FrameSeconds);
                if (spent < frame) std::this_thread::sleep_for(frame - spent);
            }
        }
        // The audio output belongs to the engine and closes with it, before SDL quits.
    }
    SDL_Quit();
    return result;
}

}  // namespace

int RunGame(int argc, char** argv) {
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        PrintUsage(stderr);
        return 2;
    }
    if (o.help) {
        PrintUsage(stdout);
        return 0;
    }
    return o.screenshot.empty() ? RunWindow(o) : RunScreenshot(o);
}
