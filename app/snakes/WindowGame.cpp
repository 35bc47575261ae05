#include "app/snakes/WindowGame.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <thread>

#include "app/desktop/DesktopInput.h"
#include "app/desktop/DesktopWindow.h"
#include "app/desktop/SdlAudioOut.h"
#include "app/snakes/DefaultControl.h"
#include "app/snakes/GameOptions.h"
#include "app/snakes/GameRuntime.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/render/KeyboardNavigator.h"
#include "engine/render/SceneRenderer.h"
#include "scenes/art/GameArt.h"

namespace {

constexpr const char* Title = "Snakes & Ladders";
constexpr const char* FirstScene = "Startup";
constexpr double FrameSeconds = 1.0 / 60;
// A stall (a dragged window, a debugger) must not jump the game ahead.
constexpr double LongestFrame = 0.1;

void NoWindow(const char* why) {
    std::fprintf(stderr,
                 "snakes: cannot open a window (%s); to play without a display, render offscreen: "
                 "snakes --screenshot FILE.png --scene MainMenu\n",
                 why);
}

std::unique_ptr<engine::render::SceneRenderer> MakeRenderer(desktop::DesktopWindow& window, const GameArt& art) {
    auto r = std::make_unique<engine::render::SceneRenderer>(window.Target().Compositor(), &art);
    r->backdrop = app::Backdrop;
    return r;
}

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
    std::string error;
    auto prefs = app::MakePreferences(o.profile, true, error);
    if (!prefs) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    int result = 0;
    {
        desktop::DesktopWindow window;
        if (!window.Open(Title, o.windowWidth, o.windowHeight, error)) {
            NoWindow(error.c_str());
            SDL_Quit();
            return 1;
        }
        engine::Engine e;
        app::SetUpEngine(e, std::move(prefs), o.seed);
        auto audio = std::make_unique<desktop::SdlAudioOut>();
        if (audio->Open(error))
            e.GetAudio().SetOutput(std::move(audio));
        else if (o.verbose)
            std::fprintf(stderr, "snakes: no sound (%s); playing on silently\n", error.c_str());

        GameArt art;
        auto renderer = MakeRenderer(window, art);
        engine::render::KeyboardNavigator navigator;
        navigator.SetDefaultAction(DefaultControl);
        desktop::DesktopInput::PointerMap map;
        map.fromWindow = [&](float x, float y, engine::Vec2& p) { return window.WindowToTarget(x, y, p); };
        map.fromTouch = [&](float x, float y, engine::Vec2& p) { return window.TouchToTarget(x, y, p); };
        map.toLogical = [&](engine::Vec2 px) { return renderer->GetViewport().ToLogical(px); };
        desktop::DesktopInput input(e, navigator, map);
        if (!app::StartScene(e, o.scene.empty() ? FirstScene : o.scene, error)) {
            std::fprintf(stderr, "snakes: %s\n", error.c_str());
            result = 2;
        } else {
            using Clock = std::chrono::steady_clock;
            auto last = Clock::now();
            bool textInput = SDL_IsTextInputActive();
            bool running = true;
            while (running) {
                auto frameStart = Clock::now();
                bool refresh = false;
                SDL_Event ev;
                while (SDL_PollEvent(&ev)) {
                    if (ev.type == SDL_WINDOWEVENT) {
                        auto what = ev.window.event;
                        if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_RESIZED) {
                            if (window.SyncSize()) renderer = MakeRenderer(window, art);
                            refresh = true;
                        }
                        if (what == SDL_WINDOWEVENT_EXPOSED) refresh = true;
                    }
                    if (!input.Handle(ev)) running = false;
                }
                double dt = std::chrono::duration<double>(frameStart - last).count();
                last = frameStart;
                e.Tick(std::min(dt, LongestFrame));
                if (e.QuitRequested()) running = false;
                app::FollowCamera(e);

                renderer->focus = navigator.Focused(e);
                const auto& changed = renderer->Render(e);
                if (refresh)
                    window.Refresh();
                else
                    window.Present(changed);

                bool wantText = input.TextFieldFocused();
                if (wantText != textInput) {
                    if (wantText)
                        SDL_StartTextInput();
                    else
                        SDL_StopTextInput();
                    textInput = wantText;
                }
                // Sleep out the rest of the frame, so a still screen costs next to nothing.
                auto spent = Clock::now() - frameStart;
                auto frame = std::chrono::duration<double>(FrameSeconds);
                if (spent < frame) std::this_thread::sleep_for(frame - spent);
            }
        }
        // The engine (and with it the sound output) closes before SDL does.
    }
    SDL_Quit();
    return result;
}
