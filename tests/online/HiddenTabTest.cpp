// A device whose frames stop for a long while (a browser tab hidden in the
// middle of a roll) and then come back: its frame loop takes one short step,
// the match goes on where it stopped, and its room link is still serviced
// and answered in that first frame.
#include <gtest/gtest.h>

#include "engine/FrameClock.h"
#include "tests/online/OnlineHarness.h"

namespace online::test {
namespace {

// A link that counts the service's heartbeat crossing it: pings sent, pongs received.
class HeartbeatWatch : public net::ITransport {
public:
    HeartbeatWatch(std::unique_ptr<net::ITransport> inner, int& pings, int& pongs)
        : inner(std::move(inner)), pings(pings), pongs(pongs) {}
    void Connect() override { inner->Connect(); }
    bool Send(std::string frame) override {
        if (frame.find("\"op\":\"ping\"") != std::string::npos) ++pings;
        return inner->Send(std::move(frame));
    }
    void Service() override { inner->Service(); }
    bool Receive(std::string& frame) override {
        bool got = inner->Receive(frame);
        if (got && frame.find("\"op\":\"pong\"") != std::string::npos) ++pongs;
        return got;
    }
    void Close() override { inner->Close(); }
    State GetState() const override { return inner->GetState(); }
    CloseKind GetCloseKind() const override { return inner->GetCloseKind(); }
    std::string CloseDetail() const override { return inner->CloseDetail(); }

private:
    std::unique_ptr<net::ITransport> inner;
    int& pings;
    int& pongs;
};

TEST(FrameClock, ALongGapIsOneBoundedStepAndAClockGoingBackIsNone) {
    struct Case {
        double gap, step;
    };
    const Case cases[] = {{1.0 / 60, 1.0 / 60}, {0.1, 0.1}, {0.25, engine::FrameClock::LongestStep},
                          {30, engine::FrameClock::LongestStep}, {-2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        engine::FrameClock clock;
        EXPECT_EQ(clock.Next(500), 0) << "the first frame has nothing to catch up";
        EXPECT_NEAR(clock.Next(500 + c.gap), c.step, 1e-9);
        // The next frame steps from where the gap ended, not from before it.
        EXPECT_NEAR(clock.Next(500 + c.gap + 0.02), 0.02, 1e-9);
    }
}

TEST(HiddenTab, ThirtySecondsWithoutFramesResumeTheRollWithOneShortStepAndAnAnsweredPing) {
    World world;
    int pings = 0, pongs = 0;
    DeviceOptions annOptions;
    annOptions.name = "Ann";
    annOptions.wrapTransport = [&](std::unique_ptr<net::ITransport> t) -> std::unique_ptr<net::ITransport> {
        return std::make_unique<HeartbeatWatch>(std::move(t), pings, pongs);
    };
    Device& ann = world.Add(annOptions);
    Device& bob = world.Add({"Bob"});
    ASSERT_TRUE(world.StartMatch());
    ASSERT_TRUE(world.RunUntil([&] {
        return ann.Dice()->canRoll && !ann.Dice()->isRolling && ann.Gm()->currentPlayer == ann.Gm()->selfPlayerID;
    }, 15));
    ASSERT_TRUE(ann.Roll(4));
    world.Run(0.5);  // half a second into the two-second tumble
    ASSERT_TRUE(ann.Dice()->isRolling);
    const int timerBefore = ann.Gm()->timerToNextTurn;

    // Ann's frames run on her loop's clock from here on, in seconds.
    engine::FrameClock clock;
    double now = 100;
    ann.engine.Tick(clock.Next(now));

    // Hidden: Ann's page runs no frames for 30 s; Bob's and the service go on.
    const double timeBefore = ann.engine.GetTime().time;
    const uint64_t framesBefore = ann.engine.GetTime().frameCount;
    for (double t = 0; t < 30; t += World::Step) {
        bob.engine.Tick(World::Step);
        world.bed.Advance(static_cast<std::int64_t>(World::Step * 1000 + 0.5));
        world.bed.Pump();
    }
    now += 30;

    // Shown again: one frame, one bounded step.
    const int pingsBefore = pings, pongsBefore = pongs;
    ann.engine.Tick(clock.Next(now));
    EXPECT_EQ(ann.engine.GetTime().frameCount, framesBefore + 1);
    EXPECT_NEAR(ann.engine.GetTime().time - timeBefore, engine::FrameClock::LongestStep, 1e-6);
    // The match stands where it stopped: the die still tumbles, the token
    // has not walked, the turn timer has not run out.
    EXPECT_TRUE(ann.Dice()->isRolling);
    EXPECT_EQ(ann.Token(0)->currentPosition, 0);
    EXPECT_GE(ann.Gm()->timerToNextTurn, timerBefore - 1);

    // That frame serviced the link: it sent the ping that was due (the last
    // one is 30 s old), and the next frame finds it answered.
    EXPECT_EQ(pings, pingsBefore + 1);
    world.bed.Advance(7);
    world.bed.Pump();
    now += 0.007;
    ann.engine.Tick(clock.Next(now));
    EXPECT_EQ(pongs, pongsBefore + 1);
    ASSERT_TRUE(ann.Client().InRoom());
    ASSERT_NE(bob.Client().CurrentRoom(), nullptr);
    EXPECT_EQ(bob.Client().CurrentRoom()->ActiveMemberCount(), 2) << "Bob's room still has Ann in it";

    // From there the roll ends in its own time and both devices see the move.
    EXPECT_TRUE(world.RunUntil([&] { return ann.Token(0)->currentPosition == 4 && bob.Token(0)->cp == 4; }, 10));
}

}  // namespace
}  // namespace online::test
