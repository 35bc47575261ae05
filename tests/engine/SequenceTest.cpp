#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/Engine.h"

using namespace engine;

namespace {

// Records the game time at each step of its sequences.
class Recorder : public Component {
public:
    std::vector<double> marks;

    Sequence WaitThen(double seconds) {
        co_await WaitForSeconds(seconds);
        marks.push_back(GetTime().time);
    }
    Sequence Steps(int n, double every) {
        for (int i = 0; i < n; ++i) {
            marks.push_back(GetTime().time);
            co_await WaitForSeconds(every);
        }
    }
    Sequence Realtime(double seconds) {
        co_await WaitForSecondsRealtime(seconds);
        marks.push_back(GetTime().unscaledTime);
    }
    Sequence ZeroWait() {
        marks.push_back(static_cast<double>(GetTime().frameCount));
        co_await WaitForSeconds(0);
        marks.push_back(static_cast<double>(GetTime().frameCount));
    }
    Sequence StopsItself() {
        co_await WaitForSeconds(0.1);
        marks.push_back(1);
        StopAllSequences();
        co_await WaitForSeconds(0.1);
        marks.push_back(2);  // never reached
    }
};

struct Fixture : ::testing::Test {
    Engine engine;
    Recorder* rec = engine.CreateObject("rec")->AddComponent<Recorder>();
};

}  // namespace

TEST_F(Fixture, ASequenceRunsAtOnceUpToItsFirstWait) {
    rec->StartSequence(rec->Steps(3, 0.5));
    ASSERT_EQ(rec->marks.size(), 1u);
    EXPECT_DOUBLE_EQ(rec->marks[0], 0.0);
}

TEST_F(Fixture, StepsLandOnTheirTimesWithFixedFrames) {
    rec->StartSequence(rec->Steps(4, 0.5));
    engine.RunFor(2.0, 0.1);
    ASSERT_EQ(rec->marks.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rec->marks[i], 0.5 * i, 1e-6) << i;
}

TEST_F(Fixture, FastForwardJumpsExactlyToEachDueTime) {
    rec->StartSequence(rec->WaitThen(1.25));
    rec->StartSequence(rec->WaitThen(0.3));
    engine.FastForward(5);
    ASSERT_EQ(rec->marks.size(), 2u);
    EXPECT_NEAR(rec->marks[0], 0.3, 1e-9);
    EXPECT_NEAR(rec->marks[1], 1.25, 1e-9);
    EXPECT_NEAR(engine.GetTime().time, 5.0, 1e-9);
    EXPECT_LT(engine.GetTime().frameCount, 10u);
}

TEST_F(Fixture, TimeScaleZeroHoldsScaledWaitsButNotRealtimeOnes) {
    rec->StartSequence(rec->WaitThen(1.0));
    rec->StartSequence(rec->Realtime(1.0));
    engine.SetTimeScale(0);
    engine.RunFor(3.0, 0.1);
    ASSERT_EQ(rec->marks.size(), 1u);  // only the real-time wait ended
    engine.SetTimeScale(1);
    engine.RunFor(1.05, 0.1);
    EXPECT_EQ(rec->marks.size(), 2u);
}

TEST_F(Fixture, AZeroWaitResumesOnTheNextFrameNotTheSameOne) {
    engine.Tick(0.1);
    rec->StartSequence(rec->ZeroWait());
    engine.Tick(0.1);
    ASSERT_EQ(rec->marks.size(), 2u);
    EXPECT_EQ(rec->marks[1], rec->marks[0] + 1);
}

TEST_F(Fixture, StoppingAllSequencesOfAComponentEndsThem) {
    rec->StartSequence(rec->WaitThen(1));
    rec->StartSequence(rec->WaitThen(2));
    EXPECT_EQ(engine.GetScheduler().CountOwnedBy(rec), 2u);
    rec->StopAllSequences();
    engine.RunFor(3, 0.1);
    EXPECT_TRUE(rec->marks.empty());
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
}

TEST_F(Fixture, ASequenceThatStopsItsOwnerEndsWithoutResumingAgain) {
    rec->StartSequence(rec->StopsItself());
    engine.RunFor(1, 0.05);
    EXPECT_EQ(rec->marks, std::vector<double>{1});
}

TEST_F(Fixture, DestroyingTheOwnerEndsItsSequences) {
    rec->StartSequence(rec->WaitThen(1));
    engine.Destroy(rec->gameObject);
    engine.Tick(0.1);
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
    engine.RunFor(2, 0.1);  // nothing resumes into a destroyed component
}

TEST_F(Fixture, InvokeRepeatingCallsFirstAfterTheDelayThenEveryInterval) {
    std::vector<double> calls;
    rec->InvokeRepeating([&] { calls.push_back(engine.GetTime().time); }, 4, 1);
    engine.FastForward(7.5);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_NEAR(calls[0], 4, 1e-9);
    EXPECT_NEAR(calls[3], 7, 1e-9);
}

namespace {
class FrameHungry : public Component {
public:
    int frames = 0;
    double until = 1.0;
    void Update(float) override {
        ++frames;
        if (GetTime().time < until) GetEngine().RequestFrames();
    }
};
}  // namespace

TEST(FastForward, RunsRealFramesWhileAComponentAsksForThem) {
    Engine engine;
    auto* hungry = engine.CreateObject("h")->AddComponent<FrameHungry>();
    engine.Tick(0);  // Start, first Update
    engine.FastForward(10, 0.1);
    // About ten frames of 0.1 s while asking, then one jump to the end.
    EXPECT_GE(hungry->frames, 10);
    EXPECT_LE(hungry->frames, 14);
    EXPECT_NEAR(engine.GetTime().time, 10.0, 1e-9);
}

TEST_F(Fixture, TheNextDueTimeFollowsStartsStopsRewaitsAndTheTimeScale) {
    Scheduler& s = engine.GetScheduler();
    EXPECT_EQ(s.RealSecondsUntilNextDue(), std::numeric_limits<double>::infinity());
    SequenceId soon = rec->StartSequence(rec->WaitThen(0.5));
    rec->StartSequence(rec->Steps(2, 2.0));  // waits 2 s, then 2 s again
    rec->StartSequence(rec->Realtime(3.0));
    EXPECT_DOUBLE_EQ(s.RealSecondsUntilNextDue(), 0.5);
    rec->StopSequence(soon);
    EXPECT_DOUBLE_EQ(s.RealSecondsUntilNextDue(), 2.0);
    engine.SetTimeScale(4);
    EXPECT_DOUBLE_EQ(s.RealSecondsUntilNextDue(), 0.5);  // 2 s of game time at 4x
    engine.Tick(0.25);
    EXPECT_DOUBLE_EQ(s.RealSecondsUntilNextDue(), 0.25);
    engine.Tick(0.25);  // the steps wait anew: 2 s of game time from now
    EXPECT_DOUBLE_EQ(s.RealSecondsUntilNextDue(), 0.5);
    engine.SetTimeScale(0);  // only the real-time wait counts
    EXPECT_DOUBLE_EQ(s.RealSecondsUntilNextDue(), 2.5);
    engine.SetTimeScale(1);
    engine.Tick(2.0);  // the steps end; the real-time wait has 0.5 s left
    EXPECT_DOUBLE_EQ(s.RealSecondsUntilNextDue(), 0.5);
}

namespace {
// Sequences that write what they do into one log, and act on each other.
class Actor : public Component {
public:
    std::vector<std::string> log;
    SequenceId victim = 0;

    Sequence Named(std::string name, double wait) {
        co_await WaitForSeconds(wait);
        log.push_back(name);
    }
    // Starts another sequence with no wait, stops the victim, and waits no time itself.
    Sequence Meddler(double wait) {
        co_await WaitForSeconds(wait);
        log.push_back("meddler");
        StartSequence(Named("started in the pass", 0));
        StopSequence(victim);
        co_await WaitForSeconds(0);
        log.push_back("meddler again");
    }
    Sequence Repeats(int times) {
        for (int i = 0; i < times; ++i) {
            log.push_back("step " + std::to_string(i) + " @" + std::to_string(GetTime().frameCount));
            co_await WaitForSeconds(0.1);
        }
    }
};
}  // namespace

TEST(SequenceOrder, WhatIsDueInOneFrameResumesInTheOrderItWasStartedWhateverItsDueTime) {
    Engine engine;
    auto* a = engine.CreateObject("a")->AddComponent<Actor>();
    a->StartSequence(a->Named("late", 0.3));
    a->StartSequence(a->Named("early", 0.1));
    a->StartSequence(a->Named("tied 1", 0.2));
    a->StartSequence(a->Named("tied 2", 0.2));
    a->StartSequence(a->Named("not yet", 0.6));
    engine.Tick(0.5);
    EXPECT_EQ(a->log, (std::vector<std::string>{"late", "early", "tied 1", "tied 2"}));
    engine.Tick(0.5);
    EXPECT_EQ(a->log.back(), "not yet");
    // Fast-forwarded, each due time gets a frame of its own: the order is the times'.
    a->log.clear();
    a->StartSequence(a->Named("late", 0.3));
    a->StartSequence(a->Named("early", 0.1));
    a->StartSequence(a->Named("tied 1", 0.2));
    a->StartSequence(a->Named("tied 2", 0.2));
    engine.FastForward(1);
    EXPECT_EQ(a->log, (std::vector<std::string>{"early", "tied 1", "tied 2", "late"}));
}

TEST(SequenceOrder, StartsStopsAndNewWaitsDuringAPassTakeEffectFromTheNextFrame) {
    Engine engine;
    auto* a = engine.CreateObject("a")->AddComponent<Actor>();
    a->StartSequence(a->Named("before", 0.1));
    a->StartSequence(a->Meddler(0.1));
    // Due in the same frame, after the meddler in start order: stopped before its turn.
    a->victim = a->StartSequence(a->Named("victim", 0.1));
    a->StartSequence(a->Named("after", 0.1));
    engine.Tick(0.2);
    EXPECT_EQ(a->log, (std::vector<std::string>{"before", "meddler", "after"}));
    EXPECT_FALSE(a->IsSequenceRunning(a->victim));
    EXPECT_EQ(engine.GetScheduler().Count(), 2u);  // the meddler and what it started wait
    engine.Tick(0);
    // Both due now: in the order they were started.
    EXPECT_EQ(a->log, (std::vector<std::string>{"before", "meddler", "after", "meddler again", "started in the pass"}));
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
}

TEST(SequenceOrder, ASequenceThatWaitsAgainInItsOwnTurnResumesOncePerFrameAtMost) {
    Engine engine;
    auto* a = engine.CreateObject("a")->AddComponent<Actor>();
    engine.Tick(0);  // frame 1
    a->StartSequence(a->Repeats(3));
    // One long frame covers all three waits, yet each step takes a frame of its own.
    engine.Tick(1.0);
    engine.Tick(1.0);
    EXPECT_EQ(a->log, (std::vector<std::string>{"step 0 @1", "step 1 @2", "step 2 @3"}));
    EXPECT_EQ(engine.GetScheduler().Count(), 1u);
    engine.Tick(1.0);
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
    EXPECT_EQ(engine.GetScheduler().RealSecondsUntilNextDue(), std::numeric_limits<double>::infinity());
}

namespace {
// Stops another sequence when its frame is destroyed, as a guard in a sequence may.
struct StopsWhenGone {
    Scheduler& scheduler;
    SequenceId& other;
    std::vector<std::string>& log;
    ~StopsWhenGone() {
        log.push_back("first gone");
        scheduler.Stop(other);
    }
};
struct SaysWhenGone {
    std::vector<std::string>& log;
    ~SaysWhenGone() { log.push_back("second gone"); }
};
Sequence HoldsAGuard(Scheduler& scheduler, SequenceId& other, std::vector<std::string>& log) {
    StopsWhenGone guard{scheduler, other, log};
    co_await WaitForSeconds(10);
}
Sequence HoldsANote(std::vector<std::string>& log) {
    SaysWhenGone note{log};
    co_await WaitForSeconds(10);
}
}  // namespace

TEST(SequenceOrder, SequencesLeftWhenTheEngineGoesAreEachDestroyedOnceInTheOrderTheyStarted) {
    std::vector<std::string> log;
    SequenceId second = 0;
    {
        Engine engine;
        Scheduler& s = engine.GetScheduler();
        // Owned by no component, so nothing ends them before the scheduler itself goes.
        s.Start(nullptr, HoldsAGuard(s, second, log));
        second = s.Start(nullptr, HoldsANote(log));
        engine.Tick(1);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"first gone", "second gone"}));
}
