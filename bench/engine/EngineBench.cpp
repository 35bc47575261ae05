// The engine's own cost per frame and per scene switch, apart from any game
// code: a frame of a scene where most updating components sleep, and a scene
// of named objects with components built and torn down.
#include <benchmark/benchmark.h>

#include <new>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/SmallPool.h"

namespace {

class Ticker : public engine::Component {
public:
    int ticks = 0;
    void Update(float) override { ++ticks; }
};

class Quiet : public engine::Component {};

// Arguments: updating components, of which this many stay awake.
void BM_FrameWithSleepingUpdaters(benchmark::State& state) {
    engine::Engine e;
    const int count = static_cast<int>(state.range(0));
    const int awake = static_cast<int>(state.range(1));
    for (int i = 0; i < count; ++i) {
        Ticker* t = e.CreateObject("ticker")->AddComponent<Ticker>();
        if (i >= awake) t->SetWantsUpdate(false);
    }
    e.Tick(0.01);
    for (auto _ : state) e.Tick(0.01);
    benchmark::DoNotOptimize(e.ObjectCount());
}
BENCHMARK(BM_FrameWithSleepingUpdaters)->Args({200, 4})->Args({2000, 4});

// A scene of groups of named objects, each with a few components, switched to again and again.
void BM_SceneSwitch(benchmark::State& state) {
    engine::Engine e;
    const int groups = static_cast<int>(state.range(0));
    e.RegisterScene("S", [groups](engine::Engine& en) {
        for (int g = 0; g < groups; ++g) {
            engine::GameObject* root = en.CreateObject("Group " + std::to_string(g));
            for (int i = 0; i < 8; ++i) {
                engine::GameObject* o = en.CreateObject("Item", root);
                o->AddComponent<Quiet>();
                o->AddComponent<Ticker>();
            }
        }
    });
    e.LoadScene("S");
    e.Tick(0);
    for (auto _ : state) {
        e.LoadScene("S");
        e.Tick(0);
    }
    state.counters["objects"] = static_cast<double>(e.ObjectCount());
}
BENCHMARK(BM_SceneSwitch)->Arg(25)->Unit(benchmark::kMicrosecond);

// The small pool against the heap on the allocations of a scene switch: a
// scene's worth of objects, components and their lists made and dropped
// again, in the sizes the engine asks for. Argument 0: the heap
// (::operator new / sized delete), 1: SmallPool. Both run in one binary and
// one run, so they are compared on the same core and heap state. What the
// pool is worth on the real work is bench/game/pool_bench's figure.
void BM_SceneAllocations(benchmark::State& state) {
    const bool pooled = state.range(0) == 1;
    const std::size_t sizes[] = {sizeof(engine::GameObject), 96, 64, 48, 32, 128};
    constexpr int Blocks = 25 * 9 * 3;  // BM_SceneSwitch's objects, each with two components
    std::vector<void*> blocks(Blocks);
    for (auto _ : state) {
        for (int i = 0; i < Blocks; ++i) {
            std::size_t size = sizes[i % 6];
            blocks[i] = pooled ? engine::SmallPool::Allocate(size) : ::operator new(size);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = Blocks; i-- > 0;) {
            std::size_t size = sizes[i % 6];
            if (pooled)
                engine::SmallPool::Free(blocks[i], size);
            else
                ::operator delete(blocks[i], size);
        }
    }
    state.SetItemsProcessed(state.iterations() * Blocks);
}
BENCHMARK(BM_SceneAllocations)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
