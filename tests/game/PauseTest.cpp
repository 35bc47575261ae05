/*
 * Checks that pausing stops game time and that play resumes exactly where it stood. RunFor keeps
 * producing frames while the time scale is 0, so anything not driven by game time would show up as
 * a change. PauseGame sets the match flag, the overlay and the time scale together, while the back
 * key changes only the last two.
 */
#include <gtest/gtest.h>

#include "MatchHarness.h"
#include "engine/Image.h"

TEST(Pause, PausingFreezesTheTumbleTheWalkAndEverySequence) {
    MatchOptions o;
    o.players = 3;
    MatchHarness m(o);
    ASSERT_TRUE(m.AdvanceUntilRollable());
    ASSERT_TRUE(m.Roll(4));
    m.Advance(1);
    m.gm->PauseGame(true);
    EXPECT_TRUE(m.gm->isPaused);
    EXPECT_EQ(m.engine.TimeScale(), 0);
    EXPECT_TRUE(m.ui->pausePanel->ActiveSelf());
    std::string face = m.dice->spriteRenderer->sprite;
    double gameTime = m.Now();
    m.engine.RunFor(10, 1.0 / 60);
    EXPECT_EQ(m.dice->spriteRenderer->sprite, face) << "the face stops changing";
    EXPECT_TRUE(m.dice->isRolling);
    EXPECT_EQ(m.P(0).currentPosition, 0);
    EXPECT_DOUBLE_EQ(m.Now(), gameTime);
    m.gm->PauseGame(false);
    EXPECT_FALSE(m.ui->pausePanel->ActiveSelf());
    // One second of tumble ran before the pause and one runs now, which makes the 2 s to the first
    // step. The ten paused seconds count for nothing.
    m.Advance(1);
    EXPECT_EQ(m.P(0).currentPosition, 1);
    // Paused in the middle of the walk, it waits there too.
    m.gm->PauseGame(true);
    m.engine.RunFor(5, 1.0 / 30);
    EXPECT_EQ(m.P(0).currentPosition, 1);
    engine::Vec3 at = m.P(0).transform->Position();
    m.engine.RunFor(1, 1.0 / 30);
    EXPECT_EQ(m.P(0).transform->Position(), at);
    m.gm->PauseGame(false);
    // The steps at 2.5, 3.0 and 3.5 s of game time remain, so the walk ends exactly on 4.
    m.Advance(1.5);
    EXPECT_EQ(m.P(0).currentPosition, 4);
}

TEST(Pause, TheBackKeyTogglesTheOverlayAndTheClockButNotTheMatchFlag) {
    MatchHarness m;
    m.engine.GetInput().PushKeyDown(engine::Key::Escape);
    m.engine.Tick(1.0 / 60);
    EXPECT_TRUE(m.ui->pausePanel->ActiveSelf());
    EXPECT_EQ(m.engine.TimeScale(), 0);
    EXPECT_FALSE(m.gm->isPaused);
    // The key is released for a frame before the second press, which also shows that a release
    // does not toggle.
    m.engine.GetInput().PushKeyUp(engine::Key::Escape);
    m.engine.Tick(1.0 / 60);
    EXPECT_TRUE(m.ui->pausePanel->ActiveSelf()) << "one press, one toggle";
    m.engine.GetInput().PushKeyDown(engine::Key::Escape);
    m.engine.Tick(1.0 / 60);
    EXPECT_FALSE(m.ui->pausePanel->ActiveSelf());
    EXPECT_EQ(m.engine.TimeScale(), 1);
}

TEST(Pause, SequencesGoOnFromWhereTheyStoodAfterAPause) {
    MatchHarness m;
    m.gm->PauseGame(true);
    m.engine.RunFor(10, 1.0 / 30);
    // The harness set-up uses only zero-length ticks, so the pause begins at time 0 with the whole
    // 0.5 s re-arm still to run.
    EXPECT_EQ(m.Now(), 0);
    m.gm->PauseGame(false);
    m.Advance(0.5);
    EXPECT_TRUE(m.dice->canRoll) << "the re-arm resumed where it stood";
}
