// Simulated matches per second through the real match scene and rules, as
// `snakes simulate` plays them, beside the same rules as a bare loop (same
// board, same die source): the gap between the two is what the match code
// costs beyond the rules. Arguments: players, rule set (0 Normal, 1 Twist),
// and for the real match the frame step while the die tumbles in hundredths
// of a second (0: the simulator's own, 0.25 s; unwatched, the tumble asks
// for no frames, so it changes nothing there). Run both pinned to one core
// in one run, e.g.
//   taskset -c 3 build/bench/game/game_bench --benchmark_filter='Match/2/0' --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "engine/Engine.h"
#include "engine/Random.h"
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

// The rules alone: bots roll one face of the seeded die each, a six, a
// ladder or (Twist) a landing on 97 roll again, a snake passes the turn, a
// roll past the finish in Normal is void (a void six still rolls again), in
// Twist a token turns back at 100 and finishes from 97 with 2, 3 or 5. The
// match ends when one token is left. Returns the rolls it took.
class BareRules {
public:
    BareRules(const Board& board, int players, bool twist) : players(players), twist(twist) {
        for (int square = 0; square < 102; ++square) jump[square] = {square, Plain};
        for (const SnakesData& s : board.snakes) jump[s.origin] = {s.destination, Snake};
        for (const LaddersData& l : board.ladders) jump[l.origin] = {l.destination, Ladder};
    }

    int Play(engine::Random& die) {
        std::array<int, 4> at{};
        std::array<bool, 4> done{};
        int left = players, current = 0, rolls = 0;
        while (left > 1) {
            ++rolls;
            const int value = die.Range(0, 6) + 1;
            int& p = at[current];
            bool again = value == 6;
            if (twist && p == 97 && (value == 2 || value == 3 || value == 5)) {
                p = Finish;
                again = false;
            } else if (!twist && p + value > Finish) {
                // Void: nothing moves.
            } else {
                int step = 1;
                for (int n = 0; n < value; ++n) {
                    if (twist && p == 100) step = -1;
                    p += step;
                }
                const Jump j = jump[p];
                if (j.kind == Snake) {
                    p = j.to;
                    again = false;
                } else if (j.kind == Ladder) {
                    p = j.to;
                    again = true;
                } else if (twist && p == 97) {
                    again = true;
                }
                if (p == Finish) again = false;
            }
            if (p == Finish && !done[current]) {
                done[current] = true;
                --left;
            }
            if (!again)
                do current = current + 1 < players ? current + 1 : 0;
                while (done[current] && left > 1);
        }
        return rolls;
    }

private:
    static constexpr int Finish = 101;
    enum Kind { Plain, Snake, Ladder };
    struct Jump {
        int to;
        Kind kind;
    };
    std::array<Jump, 102> jump{};
    int players;
    bool twist;
};

void BM_BareRulesMatch(benchmark::State& state) {
    BareRules rules(Board::Default(), static_cast<int>(state.range(0)), state.range(1) != 0);
    engine::Random die;
    std::uint64_t seed = 1;
    std::int64_t rolls = 0;
    for (auto _ : state) {
        // Seeded per match, as the simulator seeds each match's scene.
        die.Seed(seed++);
        rolls += rules.Play(die);
    }
    benchmark::DoNotOptimize(rolls);
    state.counters["matches/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rolls/match"] = static_cast<double>(rolls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BareRulesMatch)->Args({2, 0})->Args({2, 1})->Args({4, 0})->Unit(benchmark::kMicrosecond);

// Reloads "SampleScene" once per iteration in an engine that lives on (as
// the simulator's does), after a first load outside the timing.
void ReloadMatchScene(benchmark::State& state, engine::Engine& e) {
    e.LoadScene("SampleScene");
    e.Tick(0);
    for (auto _ : state) {
        e.LoadScene("SampleScene");
        e.Tick(0);
        benchmark::DoNotOptimize(e.ObjectCount());
    }
}

// The part of each match that is the previous match scene torn down and the
// next one built.
void BM_SwitchToMatchScene(benchmark::State& state) {
    engine::Engine e;
    RegisterSampleScene(e);
    ReloadMatchScene(state, e);
}
BENCHMARK(BM_SwitchToMatchScene)->Unit(benchmark::kMicrosecond);

// The same for the scene a simulation plays (nobody sees it): its reload
// makes the controller, the die, the tokens and the tickets' draw afresh
// and keeps the squares.
void BM_ResetUnseenMatchScene(benchmark::State& state) {
    engine::Engine e;
    RegisterSampleScene(e, std::make_shared<const Board>(Board::Default()),
                        MatchSceneOptions{.heard = false, .seen = false});
    e.SetWatched(false);
    ReloadMatchScene(state, e);
}
BENCHMARK(BM_ResetUnseenMatchScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
