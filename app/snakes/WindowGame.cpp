#include "app/snakes/WindowGame.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/desktop/DesktopInput.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/FramePacer.h"
#include "app/desktop/ScreenshotScript.h"
#include "app/desktop/SdlAudioOut.h"
#include "app/snakes/GameOptions.h"
#include "app/snakes/GameRuntime.h"
#include "app/snakes/OnlineService.h"
#include "app/snakes/ScriptedGame.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/FrameClock.h"
#include "engine/Preferences.h"
#include "engine/render/SceneRenderer.h"
#include "scenes/art/GameArt.h"

namespace {

constexpr const char* Title = "Snakes & Ladders";
constexpr const char* FirstScene = "Startup";
constexpr double FrameSeconds = 1.0 / 60;

void NoWindow(const char* why) {
    std::fprintf(stderr,
                 "snakes: cannot open a window (%s); to play without a display, render offscreen: "
                 "snakes --screenshot FILE.png --scene MainMenu\n",
                 why);
}

// The game in its window. A player drives it in real time; a script drives
// it at 60 frames a second of game time, as fast as they can be drawn, and
// its shots are of what the window shows.
class WindowGame : public ScriptedGame {
public:
    WindowGame(std::unique_ptr<engine::Preferences> prefs, std::optional<uint64_t> seed, bool verbose)
        : ScriptedGame(std::move(prefs), seed), verbose(verbose) {}

    bool Open(int width, int height, std::string& error) {
        if (!window.Open(Title, width, height, error)) return false;
        auto audio = std::make_unique<desktop::SdlAudioOut>();
        std::string why;
        if (audio->Open(why))
            engine.GetAudio().SetOutput(std::move(audio));
        else if (verbose)
            std::fprintf(stderr, "snakes: no sound (%s); playing on silently\n", why.c_str());
        MakeRenderer();
        desktop::DesktopInput::PointerMap map;
        map.fromWindow = [this](float x, float y, engine::Vec2& p) { return window.WindowToTarget(x, y, p); };
        map.fromTouch = [this](float x, float y, engine::Vec2& p) { return window.TouchToTarget(x, y, p); };
        map.toLogical = [this](engine::Vec2 px) {
            return renderer ? renderer->GetViewport().ToLogical(px) : engine::Vec2{};
        };
        input = std::make_unique<desktop::DesktopInput>(engine, navigator, map);
        return true;
    }

    // Until the player closes the window.
    void Play() {
        using Clock = std::chrono::steady_clock;
        const auto began = Clock::now();
        // A stall (a dragged window, a debugger) must not jump the game ahead.
        engine::FrameClock clock;
        while (!closed) {
            auto frameStart = Clock::now();
            Step(clock.Next(std::chrono::duration<double>(frameStart - began).count()));
            // Sleep out the rest of the frame, so a still screen costs next to
            // nothing; a calm one gets half the frames.
            auto spent = Clock::now() - frameStart;
            auto frame = std::chrono::duration<double>(pacer.FrameSeconds());
            if (spent < frame) std::this_thread::sleep_for(frame - spent);
        }
    }

    // --- ScreenshotScript::Host ------------------------------------------
    void RunFrames(double seconds) override {
        long frames = std::lround(seconds / FrameSeconds);
        for (long i = 0; i < frames && !closed; ++i) Step(FrameSeconds);
    }
    bool Shot(const std::string& file, std::string& error) override {
        // Whatever the last frame left to show is shown first.
        Handle();
        Draw();
        return window.SavePng(file, error);
    }
    bool Resize(int width, int height, std::string& error) override {
        SDL_SetWindowSize(window.Window(), width, height);
        return Settled(error);
    }
    bool SetFullscreen(bool on, std::string& error) override {
        if (SDL_SetWindowFullscreen(window.Window(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            error = std::string("cannot change to ") + (on ? "full screen" : "a window") + ": " + SDL_GetError();
            return false;
        }
        return Settled(error);
    }

private:
    void Frame() override { Step(FrameSeconds); }

    void MakeRenderer() {
        if (!window.HasTarget()) return;
        renderer = std::make_unique<engine::render::SceneRenderer>(window.Target().Compositor(), &art);
        renderer->backdrop = app::Backdrop;
        // Scenes built from here on are built for the window's screen.
        renderer->FitScreen(engine);
        // A tap in a text field puts its caret under the finger, measured as drawn.
        engine.SetTextMeasure([this](std::string_view text, float size, bool bold) {
            return renderer ? renderer->MeasureText(text, size, bold) : 0.0f;
        });
    }

    // The window's events, then one frame of the game, drawn and shown.
    void Step(double dt) {
        Handle();
        engine.Tick(dt);
        if (engine.QuitRequested()) closed = true;
        app::FollowCamera(engine);
        Draw();
        // The frame just drawn says whether a focused text field is on
        // screen, without looking through every object again.
        bool wantText = renderer ? renderer->TextFieldFocused() : input->TextFieldFocused();
        if (wantText != textInput) {
            if (wantText)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
            textInput = wantText;
        }
    }

    void Handle() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_WINDOWEVENT) {
                switch (ev.window.event) {
                    // Resizing, maximising, leaving full screen and moving to
                    // a screen of another scale all change the size in pixels.
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED: SyncSize(); break;
                    case SDL_WINDOWEVENT_EXPOSED: refresh = true; break;
                    default: break;
                }
            } else if (ev.type == SDL_RENDER_TARGETS_RESET) {
                refresh = true;
            }
            if (ev.type != SDL_RENDER_TARGETS_RESET && ev.type != SDL_AUDIODEVICEADDED &&
                ev.type != SDL_AUDIODEVICEREMOVED)
                touched = true;
            if (!input->Handle(ev)) closed = true;
        }
    }

    void SyncSize() {
        // The renderer's cached images live in the picture's compositor: they
        // must go before a new picture replaces it.
        window.SyncSize([this] { renderer.reset(); });
        if (!renderer) MakeRenderer();
        refresh = true;
    }

    void Draw() {
        if (!renderer) {
            // The window could not be drawn into at its last size; try again.
            SyncSize();
            if (!renderer) return;
        }
        renderer->focus = navigator.Focused(engine);
        const auto& changed = renderer->Render(engine);
        pacer.Frame(changed, static_cast<long long>(window.Target().Width()) * window.Target().Height(), touched);
        touched = false;
        if (refresh)
            window.Refresh();
        else
            window.Present(changed);
        refresh = false;
    }

    // After a change of size asked for by the script: the window system
    // answers with events, handled here as the game loop would.
    bool Settled(std::string& error) {
        SDL_PumpEvents();
        Handle();
        if (!renderer) {
            error = "the window cannot be drawn into at its new size";
            return false;
        }
        return true;
    }

    bool verbose;
    desktop::DesktopWindow window;
    GameArt art;
    // Declared after the window: its images live in the window's picture.
    std::unique_ptr<engine::render::SceneRenderer> renderer;
    std::unique_ptr<desktop::DesktopInput> input;
    desktop::FramePacer pacer;
    bool touched = false;  // an event from the player or the window since the last frame
    bool closed = false;
    bool refresh = true;
    bool textInput = false;
};

}  // namespace

int RunWindowGame(const GameOptions& o) {
    app::TerminalLog log(o.verbose);
    // Touches arrive as touches (their mouse copies are skipped); the mouse
    // stays a mouse.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    // The window shows the composited picture through the system's own
    // frame buffer: only changed rectangles travel, and no graphics driver
    // (or software emulation of one) is woken for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a display SDL would quietly fall back to drawing nowhere; say
    // so instead (a driver asked for by name is taken as it is).
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!asked && !hasDisplay) {
        NoWindow("no display: DISPLAY and WAYLAND_DISPLAY are not set");
        return 1;
    }
    std::string error;
    desktop::ScreenshotScript script;
    bool scripted = !o.script.empty();
    if (scripted && !script.Load(o.script, error)) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        NoWindow(SDL_GetError());
        return 1;
    }
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!asked && (driver == "offscreen" || driver == "dummy")) {
        SDL_Quit();
        NoWindow("no display could be opened");
        return 1;
    }
    // A scripted run, like a screenshot, keeps the stored preferences only
    // of a profile named for it.
    auto prefs = app::MakePreferences(o.profile, !scripted || o.profile.has_value(), error);
    if (!prefs) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    int result = 0;
    {
        WindowGame game(std::move(prefs), o.seed, o.verbose);
        // Online rooms: the connection lives for the whole run, before the first scene asks for it.
        app::OnlineService online(game.GetEngine(), app::OnlineService::ChosenServer(o.server, game.GetEngine()));
        game.GetEngine().GetInput().clipboardWriter = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };
        if (!game.Open(o.windowWidth, o.windowHeight, error)) {
            NoWindow(error.c_str());
            result = 1;
        } else if (!game.Start(o.scene.empty() ? FirstScene : o.scene, error)) {
            std::fprintf(stderr, "snakes: %s\n", error.c_str());
            result = 2;
        } else if (scripted) {
            if (!script.Run(game, error)) {
                std::fprintf(stderr, "snakes: %s\n", error.c_str());
                result = 3;
            }
        } else {
            game.Play();
        }
        // The engine (and with it the sound output) closes before SDL does.
    }
    SDL_Quit();
    return result;
}
