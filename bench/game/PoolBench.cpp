// The engine's small pool against the heap on the work that draws on it:
// the match scene torn down and built again (objects, components, their
// lists) and whole simulated matches (every timed sequence's frame, the
// objects a match makes). Argument 1: the pool, 0: the same binary with
// the pool switched off on the benchmark's thread (SmallPool::UseHeapOnly),
// so the two are compared in one run, on one core and one heap. Each
// iteration plays the same twenty seeds, or switches to the match scene
// twenty times, so both do the same work. Run pinned to a core nothing else
// uses, interleaved, with the spread:
//   taskset -c 14 build/bench/game/pool_bench --benchmark_repetitions=15
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// and for instruction counts, which no other load moves, one iteration of
// one variant at a time (likewise *SwitchScenes* for the scene switches):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*PlayMatches*'
//     build/bench/game/pool_bench --benchmark_filter='BM_Matches/pool:1$' --benchmark_min_time=1e-6
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/Engine.h"
#include "engine/SmallPool.h"
#include "scenes/MatchScene.h"
#include "scenes/MatchSimulator.h"

namespace {

// The pool on or off for as long as a benchmark runs.
class PoolChoice {
public:
    explicit PoolChoice(bool pooled) { engine::SmallPool::UseHeapOnly(!pooled); }
    ~PoolChoice() { engine::SmallPool::UseHeapOnly(false); }
};

constexpr int MatchesPerIteration = 20;

// Not inlined, so callgrind can count just its instructions.
[[gnu::noinline]] std::int64_t PlayMatches(MatchSimulator& simulator) {
    std::int64_t frames = 0;
    for (std::uint64_t seed = 1; seed <= MatchesPerIteration; ++seed) {
        MatchSimulator::MatchRecord r = simulator.Play(seed);
        if (!r.finished) return -1;
        frames += static_cast<std::int64_t>(r.frames);
    }
    return frames;
}

void BM_Matches(benchmark::State& state) {
    PoolChoice choice(state.range(0) == 1);
    MatchSimulator simulator(MatchSimulator::Options{});
    for (auto _ : state) {
        std::int64_t frames = PlayMatches(simulator);
        if (frames < 0) state.SkipWithError("a match did not finish");
        benchmark::DoNotOptimize(frames);
    }
    state.counters["matches/s"] = benchmark::Counter(static_cast<double>(state.iterations() * MatchesPerIteration),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Matches)->ArgName("pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

constexpr int SwitchesPerIteration = 20;

[[gnu::noinline]] void SwitchScenes(engine::Engine& e) {
    for (int i = 0; i < SwitchesPerIteration; ++i) {
        e.LoadScene("SampleScene");
        e.Tick(0);
    }
}

void BM_MatchSceneSwitches(benchmark::State& state) {
    PoolChoice choice(state.range(0) == 1);
    engine::Engine e;
    RegisterSampleScene(e);
    e.LoadScene("SampleScene");
    e.Tick(0);
    for (auto _ : state) {
        SwitchScenes(e);
        benchmark::DoNotOptimize(e.ObjectCount());
    }
}
BENCHMARK(BM_MatchSceneSwitches)->ArgName("pool")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
