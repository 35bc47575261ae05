/*
 * Drives the decorative ladder on a canvas and checks the order, timing and lifetime of its
 * repeating animation change. The fixture builds the ladder and starts capturing the log; the
 * tests then step the engine and read the skeleton's animation history, the log lines and the
 * scheduler's count of running sequences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/EffectsContent.h"
#include "effects/LadderUIEffect.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Log.h"

using namespace engine;

namespace {

constexpr double Frame = 0.05;

struct LadderFixture : ::testing::Test {
    Engine engine;
    LogCapture log;
    GameObject* object = nullptr;
    LadderUIEffect* effect = nullptr;

    LadderFixture() {
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        object = effects::BuildDecorativeLadder(engine, canvas);
        effect = object->GetComponent<LadderUIEffect>();
    }
    // Flattens the animation history to names in play order, oldest first, so tests can compare
    // whole sequences.
    std::vector<std::string> Played() const {
        std::vector<std::string> out;
        for (auto& p : effect->ska->GetState()->History()) out.push_back(p.animation);
        return out;
    }
};

}  // namespace

TEST_F(LadderFixture, ItAlternatesItsTwoAnimationsEverySecondFromCreation) {
    EXPECT_TRUE(effect->Initialized);
    engine.RunFor(3.5, Frame);
    // Init asks for 0, the first pass plays it again, then 1, 0, 1 each second.
    std::vector<std::string> expected = {"rise", "rise", "rest", "rise", "rest"};
    EXPECT_EQ(Played(), expected);
    // Only the timed changes log a line: 1 at about 1 s, 0 at 2 s, 1 at 3 s. The two opening plays
    // of "rise" add none.
    EXPECT_EQ(log.Count("Ladder: 1"), 2);
    EXPECT_EQ(log.Count("Ladder: 0"), 1);
    const auto& history = effect->ska->GetState()->History();
    // The first two entries belong to the start and are skipped. Entry 2 is due at 1.0 s, entry 3
    // at 2.0 s and entry 4 at 3.0 s, each within one frame.
    for (size_t i = 2; i < history.size(); ++i) EXPECT_NEAR(history[i].time, i - 1.0, Frame + 1e-6);
}

TEST_F(LadderFixture, ItsSequencesStayBoundedOverManySeconds) {
    size_t most = 0;
    for (int second = 0; second < 200; ++second) {
        engine.RunFor(1.0, Frame);
        most = std::max(most, engine.GetScheduler().Count());
    }
    EXPECT_EQ(engine.GetScheduler().CountOwnedBy(effect), 1u);
    EXPECT_LE(most, 1u);
    EXPECT_EQ(log.Count("Ladder: 1") + log.Count("Ladder: 0"), 200);
}

TEST_F(LadderFixture, AnimateLadderRunsASecondAlternationBesideTheFirst) {
    engine.RunFor(0.5, Frame);
    effect->AnimateLadder();
    EXPECT_EQ(engine.GetScheduler().CountOwnedBy(effect), 2u);
    engine.RunFor(10.0, Frame);
    EXPECT_EQ(engine.GetScheduler().CountOwnedBy(effect), 2u);
}

TEST_F(LadderFixture, APauseHoldsTheAlternation) {
    engine.RunFor(0.5, Frame);
    size_t before = Played().size();
    engine.SetTimeScale(0);
    engine.RunFor(5.0, Frame);
    EXPECT_EQ(Played().size(), before);
}

TEST_F(LadderFixture, DestroyingTheLadderEndsItsAlternation) {
    engine.RunFor(1.5, Frame);
    engine.Destroy(object);
    engine.RunFor(3.0, Frame);
    // This counts the whole scheduler, not just one owner, so a sequence left behind under any
    // owner would fail here.
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
}
