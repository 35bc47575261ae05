// One frame of the match in play at 1080 x 1920: tokens gliding, the die
// tumbling, a pop-up open. A frame is the engine's update plus compositing
// into a 1080 x 1920 picture in memory with every pixel really written; each
// benchmark reports the median, the mean and the 90th percentile of its
// frames (targets for the match: mean and p90 at most 1 ms, the full redraw
// at most 3 ms). Frames are timed on the thread's own CPU clock: on a shared
// machine a wall clock also counts the time the thread waited for a core,
// which is no cost of the frame (the wall-clock mean is the Time column).
// Showing the frame in a window is measured on its own.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "app/desktop/DesktopWindow.h"
#include "app/snakes/OffscreenGame.h"
#include "effects/NotifyEffect.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "game/BoardLayout.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/Player.h"

namespace {

// Keeps the match moving the way play looks, without waiting on the rules:
// every token glides back and forth between two squares, the die tumbles,
// and the pop-up is opened again before it can close.
class MatchInPlay {
public:
    explicit MatchInPlay(OffscreenGame& game) : game(game) {
        engine::Engine& e = game.GetEngine();
        GameManager* gm = GameManager::Instance();
        for (auto* token : gm ? gm->allPlayers : decltype(gm->allPlayers){})
            if (token && token->ActiveSelf())
                if (auto* p = token->GetComponent<Player>()) tokens.push_back(p);
        dice = e.FindObjectOfType<DiceController>();
        if (engine::GameObject* n = e.Find("NotifyEffect")) popup = n->GetComponent<NotifyEffect>();
    }
    bool Ready() const { return !tokens.empty() && dice && popup; }

    void Step(int frame) {
        if (frame % 40 == 0) {
            // A new square every two thirds of a second, like a walk.
            for (size_t i = 0; i < tokens.size(); ++i) {
                int square = 30 + static_cast<int>(i) * 7 + ((frame / 40) % 2 ? 1 : 0);
                engine::Vec3 at = BoardLayout::SquareCentre(square) + tokens[i]->positionOffset;
                at.z = tokens[i]->transform->Position().z;
                tokens[i]->nextPosition = at;
            }
        }
        dice->isRolling = true;
        if (frame % 84 == 0) popup->OpenPopup(NotifyEffect::EffectList::Six);
    }

private:
    OffscreenGame& game;
    std::vector<Player*> tokens;
    DiceController* dice = nullptr;
    NotifyEffect* popup = nullptr;
};

std::unique_ptr<engine::Preferences> Prefs() {
    auto p = std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>());
    p->SetString("Username", "Ann");
    return p;
}

// Seconds of CPU this thread has used.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The spread of the frame times: a few slow frames show in the mean and the
// 90th percentile, not in the median.
void Report(benchmark::State& state, const std::vector<double>& ms) {
    double sum = 0;
    for (double v : ms) sum += v;
    state.counters["median_ms"] = Median(ms);
    state.counters["mean_ms"] = ms.empty() ? 0 : sum / static_cast<double>(ms.size());
    state.counters["p90_ms"] = Percentile(ms, 0.9);
}

// The match started, the die slid in and the offer gone; false (and the
// benchmark skipped) if the scene cannot be played.
bool StartMatch(benchmark::State& state, OffscreenGame& game) {
    std::string error;
    if (!game.Ok() || !game.Start("SampleScene", error)) {
        state.SkipWithError(("cannot start the match: " + error + game.Error()).c_str());
        return false;
    }
    game.RunFrames(8);
    if (engine::GameObject* ad = game.GetEngine().Find("AdPanel")) ad->SetActive(false);
    return true;
}

// Frames played and drawn before measuring, so every picture of the scene
// is in the image cache.
void WarmUp(OffscreenGame& game, MatchInPlay& play, int& frame, int frames) {
    for (int i = 0; i < frames; ++i) {
        play.Step(frame++);
        game.RunFrames(OffscreenGame::FrameSeconds);
        game.Render();
    }
}

bool Playable(benchmark::State& state, const MatchInPlay& play) {
    if (play.Ready()) return true;
    state.SkipWithError("the match scene lacks tokens, the die or the pop-up");
    return false;
}

void BM_MatchFrame(benchmark::State& state) {
    OffscreenGame game(1080, 1920, Prefs(), 7);
    if (!StartMatch(state, game)) return;
    MatchInPlay play(game);
    if (!Playable(state, play)) return;
    int frame = 0;
    WarmUp(game, play, frame, 120);
    std::vector<double> ms;
    int64_t damaged = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ThreadSeconds();
        play.Step(frame++);
        game.RunFrames(OffscreenGame::FrameSeconds);
        game.Render();
        game.Target().Compositor().Flush();
        auto t1 = std::chrono::steady_clock::now();
        double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back((ThreadSeconds() - c0) * 1000);
        damaged += game.Renderer().LastStats().damagedPixels;
    }
    Report(state, ms);
    state.counters["damaged_px"] = static_cast<double>(damaged) / static_cast<double>(state.iterations());
    state.counters["items"] = game.Renderer().LastStats().items;
}
BENCHMARK(BM_MatchFrame)->UseManualTime()->Iterations(1200)->Unit(benchmark::kMillisecond);

// The same frames with everything composited again every frame: what the
// damage tracking saves.
void BM_MatchFrameFullRedraw(benchmark::State& state) {
    OffscreenGame game(1080, 1920, Prefs(), 7);
    if (!StartMatch(state, game)) return;
    MatchInPlay play(game);
    if (!Playable(state, play)) return;
    int frame = 0;
    WarmUp(game, play, frame, 60);
    std::vector<double> ms;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ThreadSeconds();
        play.Step(frame++);
        game.RunFrames(OffscreenGame::FrameSeconds);
        game.Renderer().Invalidate();
        game.Render();
        game.Target().Compositor().Flush();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back((ThreadSeconds() - c0) * 1000);
    }
    Report(state, ms);
}
BENCHMARK(BM_MatchFrameFullRedraw)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The main menu, whose background scrolls without end: every few frames
// the whole screen is composited again, so this is the worst case of a
// screen at rest.
void BM_MenuFrame(benchmark::State& state) {
    OffscreenGame game(1080, 1920, Prefs(), 7);
    std::string error;
    if (!game.Ok() || !game.Start("MainMenu", error)) {
        state.SkipWithError("cannot start the menu");
        return;
    }
    for (int i = 0; i < 120; ++i) {
        game.RunFrames(OffscreenGame::FrameSeconds);
        game.Render();
    }
    std::vector<double> ms;
    int64_t damaged = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        double c0 = ThreadSeconds();
        game.RunFrames(OffscreenGame::FrameSeconds);
        game.Render();
        game.Target().Compositor().Flush();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        ms.push_back((ThreadSeconds() - c0) * 1000);
        damaged += game.Renderer().LastStats().damagedPixels;
    }
    Report(state, ms);
    state.counters["damaged_px"] = static_cast<double>(damaged) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MenuFrame)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

// Showing composited frames in a 1080 x 1920 window: the changed rectangles
// uploaded, the picture copied to the window and presented. Uses the
// display when there is one (Xvfb, a desktop), else SDL's offscreen driver.
void BM_PresentToWindow(benchmark::State& state) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the game's window does
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        desktop::DesktopWindow window;
        std::string error;
        if (!window.Open("Snakes & Ladders bench", 1080, 1920, error)) {
            state.SkipWithError(error.c_str());
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        // The frames shown are real match frames composited into the window's picture.
        GameArt art;
        engine::render::SceneRenderer renderer(window.Target().Compositor(), &art);
        OffscreenGame source(16, 16, Prefs(), 7);
        std::string startError;
        source.Start("SampleScene", startError);
        source.RunFrames(8);
        if (engine::GameObject* ad = source.GetEngine().Find("AdPanel")) ad->SetActive(false);
        MatchInPlay play(source);
        int frame = 0;
        for (int i = 0; i < 60; ++i) {
            play.Step(frame++);
            source.RunFrames(OffscreenGame::FrameSeconds);
            window.Present(renderer.Render(source.GetEngine()));
        }
        std::vector<double> ms;
        for (auto _ : state) {
            play.Step(frame++);
            source.RunFrames(OffscreenGame::FrameSeconds);
            const auto& changed = renderer.Render(source.GetEngine());
            auto t0 = std::chrono::steady_clock::now();
            double c0 = ThreadSeconds();
            window.Present(changed);
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            state.SetIterationTime(seconds);
            ms.push_back((ThreadSeconds() - c0) * 1000);
        }
        Report(state, ms);
        state.SetLabel(std::string("renderer ") + window.RendererName() + ", video " +
                       (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?"));
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_PresentToWindow)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
