#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Log.h"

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

namespace {
// Says in the log when the frame holding it is destroyed.
struct FrameNote {
    std::vector<std::string>& log;
    const char* name;
    ~FrameNote() { log.push_back(std::string(name) + " frame gone"); }
};

// How a sequence ends itself in its first turn, before its first wait.
enum class SelfStop {
    StopsAllOfItsOwner,           // as a pop-up's close does
    ClosedByAnotherComponent,     // a controller stops all of the pop-up's sequences
    StopsAllThenReturns,          // ends with no wait after the stop
    DestroysItsOwner,             // the object goes at the end of the frame
    StopsAllAndDestroysItsOwner,  // as a service shutting its runner down does
    StartsOneThatStopsItsOwner,   // the stop comes from a sequence it started
};

// Where the sequence is started: outside the scheduler's pass (between
// frames, in a component's Start, in a button's handler) or inside it.
enum class StartedFrom { BetweenFrames, AComponentsStart, AButtonHandler, ASequencesTurn };

class Popup : public Component {
public:
    std::vector<std::string>* log = nullptr;

    Sequence ShowThenClose(SelfStop how, Component* closer) {
        FrameNote note{*log, "popup"};
        log->push_back("shown");
        switch (how) {
            case SelfStop::StopsAllOfItsOwner: StopAllSequences(); break;
            case SelfStop::ClosedByAnotherComponent: closer->GetEngine().GetScheduler().StopAll(this); break;
            case SelfStop::StopsAllThenReturns:
                StopAllSequences();
                log->push_back("returns");
                co_return;
            case SelfStop::DestroysItsOwner: GetEngine().Destroy(gameObject); break;
            case SelfStop::StopsAllAndDestroysItsOwner:
                StopAllSequences();
                GetEngine().Destroy(gameObject);
                break;
            case SelfStop::StartsOneThatStopsItsOwner: StartSequence(Closer()); break;
        }
        log->push_back("rest of its turn");
        co_await WaitForSeconds(0.5);
        log->push_back("resumed");
    }
    Sequence Closer() {
        FrameNote note{*log, "closer"};
        log->push_back("closer stops all");
        StopAllSequences();
        log->push_back("rest of the closer's turn");
        co_await WaitForSeconds(0.5);
        log->push_back("closer resumed");
    }
};

// Starts the pop-up's sequence from wherever the case asks.
class Opener : public Component {
public:
    Popup* popup = nullptr;
    SelfStop how{};
    bool inStart = false;
    void Open() { popup->StartSequence(popup->ShowThenClose(how, this)); }
    void Start() override {
        if (inStart) Open();
    }
    Sequence OpenInATurn() {
        co_await WaitForSeconds(0.1);
        Open();
    }
};

struct SelfStopCase {
    SelfStop how;
    StartedFrom from;
    std::vector<std::string> log;
};

std::string CaseName(const ::testing::TestParamInfo<SelfStopCase>& info) {
    static const char* const hows[] = {"StopsAllOfItsOwner",      "ClosedByAnotherComponent",    "StopsAllThenReturns",
                                       "DestroysItsOwner",        "StopsAllAndDestroysItsOwner", "StartsOneThatStopsItsOwner"};
    static const char* const froms[] = {"BetweenFrames", "AComponentsStart", "AButtonHandler", "ASequencesTurn"};
    return std::string(hows[static_cast<int>(info.param.how)]) + "_From" + froms[static_cast<int>(info.param.from)];
}

struct SequenceStoppedInItsFirstTurn : ::testing::TestWithParam<SelfStopCase> {};

}  // namespace

// The stop takes effect (the sequence never resumes) and its frame is
// destroyed once, after its turn has run to its wait or its end, wherever
// it was started; the scheduler is left sound for the sequences after it.
TEST_P(SequenceStoppedInItsFirstTurn, ItsFrameOutlivesTheTurnAndItNeverResumes) {
    const SelfStopCase& c = GetParam();
    std::vector<std::string> log;
    Engine engine;
    GameObject* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->transform.size = Canvas::ReferenceSize;
    auto* popup = engine.CreateObject("NotifyEffect")->AddComponent<Popup>();
    popup->log = &log;
    auto* opener = engine.CreateObject("opener")->AddComponent<Opener>();
    opener->popup = popup;
    opener->how = c.how;
    engine.Tick(0);  // the scene has started
    switch (c.from) {
        case StartedFrom::BetweenFrames: opener->Open(); break;
        case StartedFrom::AComponentsStart: {
            auto* late = engine.CreateObject("late opener")->AddComponent<Opener>();
            late->popup = popup;
            late->how = c.how;
            late->inStart = true;
            engine.Tick(0.1);
            break;
        }
        case StartedFrom::AButtonHandler: {
            GameObject* o = engine.CreateObject("open", canvas);
            o->transform.size = {200, 200};
            o->AddComponent<Image>();
            o->AddComponent<Button>()->AddListener([opener] { opener->Open(); });
            engine.GetInput().PushTap({0, 0});
            engine.Tick(0.1);
            break;
        }
        case StartedFrom::ASequencesTurn:
            opener->StartSequence(opener->OpenInATurn());
            engine.Tick(0.1);
            break;
    }
    engine.RunFor(2, 0.1);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
    // What starts next runs and ends as it should.
    auto* rec = engine.CreateObject("rec")->AddComponent<Recorder>();
    rec->StartSequence(rec->Steps(2, 0.25));
    rec->StartSequence(rec->WaitThen(0.3));
    engine.FastForward(1);
    ASSERT_EQ(rec->marks.size(), 3u);
    EXPECT_NEAR(rec->marks[2], 0.3 + rec->marks[0], 1e-9);
    EXPECT_EQ(engine.GetScheduler().Count(), 0u);
}

namespace {
std::vector<SelfStopCase> SelfStopCases() {
    const std::vector<std::string> stopped = {"shown", "rest of its turn", "popup frame gone"};
    const std::vector<std::pair<SelfStop, std::vector<std::string>>> hows = {
        {SelfStop::StopsAllOfItsOwner, stopped},
        {SelfStop::ClosedByAnotherComponent, stopped},
        {SelfStop::StopsAllThenReturns, {"shown", "returns", "popup frame gone"}},
        {SelfStop::DestroysItsOwner, stopped},
        {SelfStop::StopsAllAndDestroysItsOwner, stopped},
        // Frames go in the order their sequences started.
        {SelfStop::StartsOneThatStopsItsOwner,
         {"shown", "closer stops all", "rest of the closer's turn", "rest of its turn", "popup frame gone",
          "closer frame gone"}},
    };
    std::vector<SelfStopCase> cases;
    for (const auto& [how, log] : hows)
        for (StartedFrom from : {StartedFrom::BetweenFrames, StartedFrom::AComponentsStart, StartedFrom::AButtonHandler,
                                 StartedFrom::ASequencesTurn})
            cases.push_back({how, from, log});
    return cases;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, SequenceStoppedInItsFirstTurn, ::testing::ValuesIn(SelfStopCases()), CaseName);

namespace {
// Stops itself, then asks the engine for a frame from inside its own turn.
class FrameAsker : public Component {
public:
    std::vector<std::string>* log = nullptr;
    Sequence StopsThenTicks(double firstWait) {
        FrameNote note{*log, "asker"};
        if (firstWait > 0) co_await WaitForSeconds(firstWait);
        StopAllSequences();
        const uint64_t frame = GetTime().frameCount;
        GetEngine().Tick(0.1);
        log->push_back(GetTime().frameCount == frame ? "no frame inside" : "a frame inside");
        co_await WaitForSeconds(0.1);
        log->push_back("resumed");
    }
};
}  // namespace

// A frame cannot start inside a sequence: it is refused with an error line,
// and the turn goes on with its frame intact; the frames around it run.
TEST(SequenceOrder, AFrameAskedForInsideASequencesTurnIsRefused) {
    for (double firstWait : {0.0, 0.1}) {
        SCOPED_TRACE(firstWait > 0 ? "in a turn of a frame's pass" : "in its first turn, between frames");
        std::vector<std::string> log, errors;
        const int sink = Log::AddSink([&](Log::Level level, std::string_view line) {
            if (level == Log::Level::Error) errors.emplace_back(line);
        });
        {
            Engine engine;
            auto* asker = engine.CreateObject("asker")->AddComponent<FrameAsker>();
            asker->log = &log;
            auto* rec = engine.CreateObject("rec")->AddComponent<Recorder>();
            rec->StartSequence(rec->Steps(3, 0.1));
            asker->StartSequence(asker->StopsThenTicks(firstWait));
            engine.RunFor(1, 0.1);
            EXPECT_EQ(log, (std::vector<std::string>{"no frame inside", "asker frame gone"}));
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("a sequence is running"), std::string::npos) << errors[0];
            // The steps beside it kept to their times: no extra frame came between.
            ASSERT_EQ(rec->marks.size(), 3u);
            EXPECT_NEAR(rec->marks[2], 0.2, 1e-9);
            EXPECT_EQ(engine.GetTime().frameCount, 10u);
        }
        Log::RemoveSink(sink);
    }
}
