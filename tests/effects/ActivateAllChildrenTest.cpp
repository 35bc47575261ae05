/*
 * Checks a component that hides the active descendants of its object and then brings them back one
 * at a time. It gathers the object itself and its active descendants, parents first, hides
 * everything but the object, waits for an intro time and then shows one object per step. The tests
 * advance the engine in small frames and use Watch to note when each object returned. An empty
 * scheduler at the end shows that the sequence has finished and left nothing waiting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/ActivateAllChildren.h"
#include "engine/Engine.h"

using namespace engine;

namespace {

constexpr double Frame = 0.01;

// The game time at which each object first became active again.
struct Watch {
    std::vector<GameObject*> objects;
    std::vector<double> shownAt;
    void Sample(double now) {
        // Only newly added entries get -1, meaning not seen yet, so times noted by earlier samples
        // survive the resize.
        shownAt.resize(objects.size(), -1);
        for (size_t i = 0; i < objects.size(); ++i)
            if (shownAt[i] < 0 && objects[i]->ActiveSelf()) shownAt[i] = now;
    }
};

}  // namespace

TEST(ActivateAllChildren, AnObjectWithoutChildrenHidesNothingAndShowsNothing) {
    Engine engine;
    GameObject* panel = engine.CreateObject("Panel");
    auto* reveal = panel->AddComponent<ActivateAllChildren>();
    engine.RunFor(4.0, Frame);
    // The list holds the panel itself as its first entry, so it is never empty; activated counts
    // the panel too.
    ASSERT_EQ(reveal->allChilds.size(), 1u);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(reveal->activated, 1);
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
}

TEST(ActivateAllChildren, ThreeDescendantsAppearAtAboutTwoTwoAndAHalfAndThreeSeconds) {
    Engine engine;
    GameObject* panel = engine.CreateObject("Panel");
    GameObject* a = engine.CreateObject("A", panel);
    GameObject* a1 = engine.CreateObject("A1", a);
    GameObject* b = engine.CreateObject("B", panel);
    panel->AddComponent<ActivateAllChildren>();
    // The first frame does the hiding; the watch is created only after that.
    engine.Tick(Frame);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_FALSE(a1->ActiveSelf());
    EXPECT_FALSE(b->ActiveSelf());
    EXPECT_TRUE(panel->ActiveSelf());

    Watch watch{{a, a1, b}, {}};
    // 500 frames of 0.01 are five seconds, well past the last return at 3.0: two seconds of intro,
    // then half a second per step.
    for (int i = 0; i < 500; ++i) {
        engine.Tick(Frame);
        watch.Sample(engine.GetTime().time);
    }
    // Parents before their children, depth-first.
    EXPECT_NEAR(watch.shownAt[0], 2.0, 0.05);
    EXPECT_NEAR(watch.shownAt[1], 2.5, 0.05);
    EXPECT_NEAR(watch.shownAt[2], 3.0, 0.05);
    // Being active itself is not enough for A1 to be seen; its parent A must be active as well,
    // which is why parents come first.
    EXPECT_TRUE(a1->ActiveInHierarchy());
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
}

TEST(ActivateAllChildren, DescendantsThatWereHiddenAtStartAreLeftOut) {
    Engine engine;
    GameObject* panel = engine.CreateObject("Panel");
    engine.CreateObject("Shown", panel);
    GameObject* hidden = engine.CreateObject("Hidden", panel);
    hidden->SetActive(false);
    auto* reveal = panel->AddComponent<ActivateAllChildren>();
    engine.RunFor(5.0, Frame);
    // The panel and Shown. An object hidden at the start is not collected, so the reveal does not
    // switch on what was meant to stay off.
    EXPECT_EQ(reveal->allChilds.size(), 2u);
    EXPECT_FALSE(hidden->ActiveSelf());
}

TEST(ActivateAllChildren, ConfiguredTimesAreUsed) {
    Engine engine;
    GameObject* panel = engine.CreateObject("Panel");
    GameObject* a = engine.CreateObject("A", panel);
    GameObject* b = engine.CreateObject("B", panel);
    {
        // The scope spans adding the component and setting its times, so that the times are in
        // place before the component uses them.
        Engine::BuildScope scope(engine);
        auto* reveal = panel->AddComponent<ActivateAllChildren>();
        reveal->introWaitTime = 0;
        reveal->durationWait = 1.0f;
    }
    Watch watch{{a, b}, {}};
    for (int i = 0; i < 300; ++i) {
        engine.Tick(Frame);
        watch.Sample(engine.GetTime().time);
    }
    // With no intro wait the first child is back within the first few frames, and the second
    // follows one configured step of 1.0 second later.
    EXPECT_NEAR(watch.shownAt[0], 0.02, 0.05);
    EXPECT_NEAR(watch.shownAt[1], 1.02, 0.05);
}
