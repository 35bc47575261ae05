/*
 * Follows a ticket from the moment its square is collected until its credit reaches the stored
 * balance and the counter. CollectAt returns how many tickets it claimed; after a short delay each
 * is marked collected, flies towards the scatterer's position while shrinking, and is credited
 * about 1.4 seconds after the call. The tests step game time to points just before and after these
 * changes. They also cover repeated collection, pausing, a hidden or absent counter and scenes
 * without a scatterer.
 */
#include <gtest/gtest.h>

#include "EconomySceneFixture.h"
#include "engine/Log.h"

using namespace engine;

// Square 37 fills slots 0 and 2, so one call must claim both, while slot 1 on square 52 must stay
// untouched throughout.
TEST_F(EconomyScene, TwoTicketsOnOneSquareAreBothCollectedAndCreditTwoAfterOnePointFourSeconds) {
    Build(0);
    Lay({37, 52, 37});
    const Vec3 start = scatterer->availableTickets[0]->transform.Position();
    const Vec3 goal = scattererObject->transform.Position();

    const double t0 = engine.GetTime().time;
    EXPECT_EQ(TicketScatterer::CollectAt(engine, 37), 2);

    // The checkpoints bracket each change: marking falls between 0.15 and 0.25 seconds, the credit
    // between 1.35 and 1.45. The margin of 0.05 seconds around 1.4 is three frames of 1/60.
    RunUntil(t0, 0.15);
    EXPECT_FALSE(TicketAt(0)->isCollected);
    EXPECT_FALSE(TicketAt(2)->isCollected);
    EXPECT_EQ(scatterer->availableTickets[0]->transform.Position(), start);

    RunUntil(t0, 0.25);
    EXPECT_TRUE(TicketAt(0)->isCollected);
    EXPECT_TRUE(TicketAt(2)->isCollected);
    EXPECT_FALSE(TicketAt(1)->isCollected);
    EXPECT_EQ(TicketAt(0)->scatterScale, Vec3(1, 1, 1));

    RunUntil(t0, 0.45);
    EXPECT_EQ(TicketAt(0)->scatterScale, Vec3(0.2f, 0.2f, 0.2f));

    RunUntil(t0, 1.35);
    EXPECT_EQ(Balance(), 0);
    EXPECT_EQ(tracker->ticketDisplay->text, "0");
    EXPECT_EQ(SpriteAt(0)->color, Color::White());
    // On its way: nearer the counter, and smaller.
    Vec3 mid = scatterer->availableTickets[0]->transform.Position();
    EXPECT_LT((goal - mid).Length(), 0.5f * (goal - start).Length());
    EXPECT_LT(scatterer->availableTickets[0]->transform.localScale.x, 0.9f);

    // The balance, the counter text and the cleared sprites are checked at one point, so they must
    // all have changed by the same 1.45 second mark.
    RunUntil(t0, 1.45);
    EXPECT_EQ(Balance(), 2);
    EXPECT_EQ(tracker->currentTickets, 2);
    EXPECT_EQ(tracker->ticketDisplay->text, "2");
    EXPECT_EQ(SpriteAt(0)->color, Color::Clear());
    EXPECT_EQ(SpriteAt(2)->color, Color::Clear());
    EXPECT_EQ(SpriteAt(1)->color, Color::White());
    // Never removed: it goes on, invisible.
    EXPECT_EQ(scatterer->availableTickets[0]->Parent(), scattererObject);
}

// The share is three times the frame time, capped at the whole way: 0.05 seconds gives 0.15, while
// 0.5 seconds gives 1.5, which counts as 1.
TEST_F(EconomyScene, ACollectedTicketClosesAShareOfThreeTimesTheFrameTimeOfTheRemainingWayEachFrame) {
    Build(0);
    Lay({64});
    const double t0 = engine.GetTime().time;
    TicketScatterer::CollectAt(engine, 64);
    // At 0.3 seconds the ticket is already marked and moving, but its target scale has not yet
    // dropped to 0.2, so movement can be measured with the size unchanged.
    RunUntil(t0, 0.3);
    ASSERT_TRUE(TicketAt(0)->isCollected);
    Transform& t = scatterer->availableTickets[0]->transform;
    const Vec3 goal = scattererObject->transform.Position();
    Vec3 before = t.Position();
    float scaleBefore = t.localScale.x;
    engine.Tick(0.05);
    Vec3 after = t.Position();
    // Still in the full-size stretch: scale held at 1.
    EXPECT_NEAR(after.x, before.x + (goal.x - before.x) * 0.15f, 1e-4f);
    EXPECT_NEAR(after.y, before.y + (goal.y - before.y) * 0.15f, 1e-4f);
    EXPECT_FLOAT_EQ(t.localScale.x, scaleBefore);
    // A frame longer than a third of a second lands at once instead of overshooting.
    engine.Tick(0.5);
    EXPECT_NEAR(t.Position().x, goal.x, 1e-4f);
    EXPECT_NEAR(t.Position().y, goal.y, 1e-4f);
}

TEST_F(EconomyScene, CollectingASquareWithoutATicketDoesNothing) {
    Build(0);
    Lay({20, 21});
    // 19 and 22 are the neighbours of the laid squares; 0, 101 and -1 lie outside the board's
    // numbering.
    for (int square : {19, 22, 0, 101, -1}) EXPECT_EQ(TicketScatterer::CollectAt(engine, square), 0) << square;
    engine.RunFor(2);
    EXPECT_EQ(Balance(), 0);
    EXPECT_FALSE(TicketAt(0)->isCollected);
    EXPECT_FALSE(TicketAt(1)->isCollected);
}

TEST_F(EconomyScene, ATicketIsCreditedOnceHoweverOftenItsSquareIsCollected) {
    Build(0);
    Lay({45});
    const double t0 = engine.GetTime().time;
    EXPECT_EQ(TicketScatterer::CollectAt(engine, 45), 1);
    // Again before it is marked collected, and again after.
    RunUntil(t0, 0.1);
    // The first call has already claimed the ticket although isCollected is still false at this
    // time, so the claim cannot rest on that flag alone.
    EXPECT_EQ(TicketScatterer::CollectAt(engine, 45), 0);
    // Goes past CollectAt to the ticket itself, which must also refuse to start a second credit.
    TicketAt(0)->CollectTicket();
    RunUntil(t0, 0.5);
    EXPECT_EQ(TicketScatterer::CollectAt(engine, 45), 0);
    engine.RunFor(3);
    EXPECT_EQ(Balance(), 1);
}

TEST_F(EconomyScene, PauseHoldsTheCollectionAndTheFlight) {
    Build(0);
    Lay({30});
    const double t0 = engine.GetTime().time;
    TicketScatterer::CollectAt(engine, 30);
    RunUntil(t0, 0.5);
    Vec3 held = scatterer->availableTickets[0]->transform.Position();
    // Half a second in, the ticket is in flight and not yet credited. The five seconds run at
    // scale 0 would be ample for the credit if the wait ignored the time scale.
    engine.SetTimeScale(0);
    engine.RunFor(5);
    EXPECT_EQ(Balance(), 0);
    EXPECT_EQ(scatterer->availableTickets[0]->transform.Position(), held);
    engine.SetTimeScale(1);
    // 0.5 seconds before the pause plus 1.0 after it makes 1.5, just past the 1.4 second wait, so
    // the wait must resume where it stopped and not start over.
    engine.RunFor(1.0);
    EXPECT_EQ(Balance(), 1);
}

TEST_F(EconomyScene, TicketsCollectedApartEachCreditAtTheirOwnEnd) {
    Build(0);
    Lay({10, 11});
    const double t0 = engine.GetTime().time;
    TicketScatterer::CollectAt(engine, 10);
    RunUntil(t0, 0.5);
    TicketScatterer::CollectAt(engine, 11);
    // The first credit is due at 1.4 seconds and the second at 0.5 + 1.4 = 1.9, so 1.45 sees one
    // and 1.95 sees both.
    RunUntil(t0, 1.45);
    EXPECT_EQ(Balance(), 1);
    RunUntil(t0, 1.95);
    EXPECT_EQ(Balance(), 2);
    EXPECT_EQ(tracker->ticketDisplay->text, "2");
}

TEST_F(EconomyScene, ATicketIsStillCreditedWhileTheHudCounterIsHidden) {
    Build(0);
    Lay({77});
    TicketScatterer::CollectAt(engine, 77);
    // Hidden after the collection began but before the credit is due, so neither the stored
    // balance nor the counter text may depend on the canvas being active.
    canvas->SetActive(false);
    engine.RunFor(2);
    EXPECT_EQ(Balance(), 1);
    EXPECT_EQ(tracker->ticketDisplay->text, "1");
}

TEST_F(EconomyScene, WithoutACounterTheTicketStillVanishesAndTheMissingHolderIsLogged) {
    Build(0, false);
    Lay({58});
    LogCapture log;
    TicketScatterer::CollectAt(engine, 58);
    engine.RunFor(2);
    // The ticket's disappearance does not depend on the credit succeeding. The balance stays 0
    // because storing it is the tracker's work.
    EXPECT_EQ(SpriteAt(0)->color, Color::Clear());
    EXPECT_TRUE(log.Contains("no 'TicketsHolder' with a TicketTracker"));
    EXPECT_EQ(Balance(), 0);
}

// Covers both ways of finding nothing: an object with the right name but no TicketScatterer, and
// no object at all.
TEST(TicketCollectAt, ASceneWithoutAScattererCollectsNothing) {
    Engine engine;
    engine.CreateObject("TicketScatterrer");  // a stand-in without the behaviour
    EXPECT_EQ(TicketScatterer::CollectAt(engine, 37), 0);
    Engine empty;
    EXPECT_EQ(TicketScatterer::CollectAt(empty, 37), 0);
}

TEST_F(EconomyScene, ACreditFromTheBoardAddsToTheStoredBalance) {
    // Stored before Build so that the tracker reads 41 when it starts; the later credit must add
    // to it.
    engine.Prefs().SetInt(PrefKeys::Tickets, 41);
    Build(0);
    EXPECT_EQ(tracker->ticketDisplay->text, "41");
    Lay({88});
    TicketScatterer::CollectAt(engine, 88);
    engine.RunFor(2);
    EXPECT_EQ(Balance(), 42);
    EXPECT_EQ(tracker->ticketDisplay->text, "42");
}
