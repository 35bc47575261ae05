// Simulated matches per second through the real match scene and rules, as
// `snakes simulate` plays them. Target: at least 2,000 two-player matches a
// second on one core. Arguments: players, rule set (0 Normal, 1 Twist), and
// the frame step while the die tumbles in hundredths of a second (0: the
// simulator's own, 0.25 s).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/Engine.h"
#include "game/Board.h"
#include "scenes/MatchSimulator.h"
#include "scenes/MatchScene.h"

namespace {

void BM_SimulatedMatch(benchmark::State& state) {
    MatchSimulator::Options o;
    o.players = static_cast<int>(state.range(0));
    o.mode = state.range(1) ? GameManager::GameMode::Twist : GameManager::GameMode::Normal;
    if (state.range(2)) o.frameStep = state.range(2) / 100.0;
    MatchSimulator simulator(o);
    std::uint64_t seed = 1;
    std::int64_t rolls = 0, frames = 0;
    for (auto _ : state) {
        MatchSimulator::MatchRecord r = simulator.Play(seed++);
        if (!r.finished) state.SkipWithError("a match did not finish");
        for (auto& s : r.slots) rolls += s.rolls;
        frames += r.frames;
    }
    state.counters["matches/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rolls/match"] = static_cast<double>(rolls) / static_cast<double>(state.iterations());
    state.counters["frames/match"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SimulatedMatch)->Args({2, 0, 0})->Args({2, 1, 0})->Args({4, 0, 0})->Args({2, 0, 50})->Unit(benchmark::kMicrosecond);

// The part of each match that is the previous match scene torn down and the
// next one built, in an engine that lives on (as the simulator's does).
void BM_SwitchToMatchScene(benchmark::State& state) {
    engine::Engine e;
    RegisterSampleScene(e);
    e.LoadScene("SampleScene");
    e.Tick(0);
    for (auto _ : state) {
        e.LoadScene("SampleScene");
        e.Tick(0);
        benchmark::DoNotOptimize(e.ObjectCount());
    }
}
BENCHMARK(BM_SwitchToMatchScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
