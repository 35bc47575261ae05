/*
 * Checks how the scatterer fills its slots, where it puts the tickets and where it stands itself.
 * Build makes the scatterer with a number of slots, and each slot gets a square drawn from the
 * engine's random source and a ticket object below that square's centre. Slots and ticket handles
 * run in parallel, so a slot that cannot be placed stays as an empty handle. The scatterer's own
 * position matters because collected tickets fly to it, so it has to match the counter icon as the
 * camera shows it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "EconomySceneFixture.h"
#include "engine/Log.h"
#include "engine/Random.h"

using namespace engine;

TEST_F(EconomyScene, TheScattererIsBuiltUnderItsNameWithEmptySlotsAndTheTicketTemplate) {
    Build(5);
    EXPECT_EQ(engine.Find("TicketScatterrer"), scattererObject);
    EXPECT_EQ(scatterer->tickets.size(), 5u);
    EXPECT_EQ(scatterer->availableTickets.size(), 5u);
    EXPECT_TRUE(engine.HasTemplate(scatterer->ticketObject));
    for (size_t i = 0; i < 5; ++i) {
        // ASSERT ends the test here on an empty slot, before SpriteAt follows the handle.
        ASSERT_NE(TicketAt(i), nullptr) << i;
        EXPECT_EQ(SpriteAt(i)->sprite, "ui/ticket");
        EXPECT_EQ(SpriteAt(i)->color, Color::White());
    }
}

TEST_F(EconomyScene, EachTicketLiesJustBelowItsSquareCentreInFrontOfTheTokensAsAChildOfTheScatterer) {
    Build(8);
    for (size_t i = 0; i < scatterer->tickets.size(); ++i) {
        GameObject* ticket = scatterer->availableTickets[i].Get();
        ASSERT_NE(ticket, nullptr);
        Vec3 square = BoardLayout::SquareCentre(scatterer->tickets[i]);
        Vec3 at = ticket->transform.Position();
        EXPECT_NEAR(at.x, square.x, 1e-4f) << i;
        EXPECT_NEAR(at.y, square.y - 0.17f, 1e-4f) << i;
        EXPECT_NEAR(at.z, -3.5f, 1e-4f) << i;
        EXPECT_FLOAT_EQ(ticket->transform.localRotation, 0);
        EXPECT_EQ(ticket->Parent(), scattererObject);
        EXPECT_FALSE(TicketAt(i)->isCollected);
        EXPECT_EQ(TicketAt(i)->scattererPosition, &scattererObject->transform);
        EXPECT_EQ(TicketAt(i)->selfTransform, &ticket->transform);
    }
}

TEST_F(EconomyScene, SquaresAreDrawnFromTheEngineRandomSourceBetweenTwoAndNinetyNine) {
    // Build already draws the squares, so the seed has to be set before it.
    engine.GetRandom().Seed(20240611);
    Build(1000);
    // A second source with the same seed gives the same sequence, which pins the number and order
    // of draws as well as their range.
    Random replay(20240611);
    std::set<int> seen;
    for (size_t i = 0; i < scatterer->tickets.size(); ++i) {
        // The upper bound is exclusive, so this yields 2 to 99. The loop below mirrors the redraw
        // for a slot configured with 0; it never repeats, since 0 is outside the range.
        int expected = replay.Range(2, 100);
        while (expected == 0) expected = replay.Range(2, 100);
        EXPECT_EQ(scatterer->tickets[i], expected) << i;
        seen.insert(scatterer->tickets[i]);
    }
    // A thousand draws over 98 values are enough for both ends to turn up, and the fixed seed
    // keeps the outcome the same on each run.
    EXPECT_EQ(*seen.begin(), 2);
    EXPECT_EQ(*seen.rbegin(), 99);
}

TEST_F(EconomyScene, AFreshDrawNeverKeepsTheValueASlotWasConfiguredWith) {
    // Configured values across the whole range: without the redraw about one
    // slot in 98 would keep its value.
    Build(0);
    std::vector<int> configured;
    // Runs through 2 to 99 and wraps: i = 97 gives 99 and i = 98 gives 2 again. With 2000 slots,
    // about 20 would keep their value by chance if there were no redraw.
    for (int i = 0; i < 2000; ++i) configured.push_back(2 + i % 98);
    scatterer->tickets = configured;
    // Draws new squares and also places the tickets, which is why the handles are checked in the
    // loop below.
    scatterer->GenerateRandomTickets();
    for (size_t i = 0; i < configured.size(); ++i) {
        EXPECT_NE(scatterer->tickets[i], configured[i]) << i;
        EXPECT_GE(scatterer->tickets[i], 2);
        EXPECT_LE(scatterer->tickets[i], 99);
        ASSERT_NE(scatterer->availableTickets[i].Get(), nullptr);
    }
}

TEST_F(EconomyScene, WithNoSlotsNothingIsPlacedAndCollectingAnySquareDoesNothing) {
    Build(0);
    EXPECT_TRUE(scattererObject->Children().empty());
    for (int square : {0, 1, 2, 50, 99, 100, 101})
        EXPECT_EQ(TicketScatterer::CollectAt(engine, square), 0) << square;
    engine.RunFor(2);
    EXPECT_EQ(Balance(), 0);
    // Reading a missing balance must not create the key; only a transaction stores one.
    EXPECT_FALSE(engine.Prefs().HasKey(PrefKeys::Tickets));
}

TEST_F(EconomyScene, ASlotNamingAMissingSquareIsSkippedWithALogLineAndTheOthersArePlaced) {
    Build(0);
    LogCapture log;
    // The bad slot sits in the middle to show that it keeps its index: square 13 stays at slot 2
    // and does not move up to 1.
    Lay({12, 140, 13});
    EXPECT_TRUE(log.Contains("no square '140' for ticket 1"));
    EXPECT_NE(TicketAt(0), nullptr);
    EXPECT_EQ(scatterer->availableTickets[1].Get(), nullptr);
    EXPECT_NE(TicketAt(2), nullptr);
    EXPECT_EQ(TicketScatterer::CollectAt(engine, 140), 0);
    EXPECT_EQ(TicketScatterer::CollectAt(engine, 13), 1);
}

TEST_F(EconomyScene, TheScattererStandsWhereTheHudCounterIconIsSeen) {
    Build(0);
    // The icon is drawn at canvas point p; the camera shows world point
    // camera + p / pixelsPerUnit there.
    Vec3 icon = holder->FindChild("Icon")->transform.Position();
    Vec3 at = scattererObject->transform.Position();
    EXPECT_NEAR(at.x, icon.x / 100, 1e-4f);
    EXPECT_NEAR(at.y, -0.5f + icon.y / 100, 1e-4f);
    // Inside the visible strip above the board.
    EXPECT_GT(at.y, 5.0f);
    EXPECT_LT(at.y, 9.1f);
    EXPECT_LT(std::fabs(at.x), 5.4f);
}

// Without a camera or holder the place cannot be computed from the icon, so the scatterer falls
// back to a position of its own. The two results must agree, so moving the counter or the match
// camera means changing that fallback as well.
TEST(EconomySceneOrder, AScattererBuiltBeforeTheCameraAndHolderTakesTheMatchCounterPlace) {
    Engine early;
    GameObject* alone = economy::BuildTicketScatterer(early, 0);

    Engine full;
    GameObject* camera = full.CreateObject("Main Camera");
    camera->SetTag("MainCamera");
    camera->transform.localPosition = {0, -0.5f, -10};
    camera->AddComponent<Camera>();
    GameObject* canvas = full.CreateObject("GameCanvas");
    canvas->AddComponent<Canvas>();
    canvas->transform.size = Canvas::ReferenceSize;
    economy::BuildTicketsHolder(full, canvas);
    GameObject* placed = economy::BuildTicketScatterer(full, 0);

    EXPECT_NEAR(alone->transform.Position().x, placed->transform.Position().x, 1e-4f);
    EXPECT_NEAR(alone->transform.Position().y, placed->transform.Position().y, 1e-4f);
}
