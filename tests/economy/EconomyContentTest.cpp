/*
 * Builds the two ticket displays, the one for the match screen and the one for the menu, on a bare
 * canvas and checks their object tree, texts and placement. Each test stores a balance in the
 * preferences, calls the builder, runs one engine tick and then reads what the tracker shows. A
 * shared helper walks all parts of a display to check bounds and tap handling.
 */
#include <gtest/gtest.h>

#include "economy/EconomyContent.h"
#include "economy/TicketTracker.h"
#include "engine/Animation.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "game/PrefKeys.h"

using namespace engine;

namespace {

struct ContentFixture : ::testing::Test {
    Engine engine;
    GameObject* canvas = nullptr;
    ContentFixture() {
        canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        // The size is set by hand so that positions below can be read in reference units, with the
        // origin at the centre of the screen.
        canvas->transform.size = Canvas::ReferenceSize;
    }
};

// Every part lies on the 1080x1920 screen and none swallows a tap meant for
// what lies beneath.
void ExpectOnScreenAndTapThrough(GameObject* root) {
    std::vector<GameObject*> parts;
    root->CollectHierarchy(parts);
    for (GameObject* part : parts) {
        Vec3 p = part->transform.Position();
        // The position is taken as the part's centre, so half the size reaches each edge. At x
        // 400, a part 200 wide ends at 500 and fits; one 300 wide ends at 550, beyond 540, and
        // fails.
        Vec2 half = part->transform.size * 0.5f;
        EXPECT_LE(p.x + half.x, 540) << part->Name();
        EXPECT_GE(p.x - half.x, -540) << part->Name();
        EXPECT_LE(p.y + half.y, 960) << part->Name();
        EXPECT_GE(p.y - half.y, -960) << part->Name();
        for (Graphic* g : part->GetComponents<Graphic>()) EXPECT_FALSE(g->raycastTarget) << part->Name();
    }
}

}  // namespace

TEST_F(ContentFixture, TheHudHolderShowsTheBalanceInsideTheTopRightOfTheScreenAndTakesNoTaps) {
    engine.Prefs().SetInt(PrefKeys::Tickets, 9);
    GameObject* holder = economy::BuildTicketsHolder(engine, canvas);
    engine.Tick(0.02);
    EXPECT_EQ(engine.Find("TicketsHolder"), holder);
    // In the layer's safe area, clear of a notch.
    ASSERT_NE(holder->Parent(), nullptr);
    EXPECT_EQ(holder->Parent()->Parent(), canvas);
    EXPECT_EQ(holder->Parent()->transform.fill, Transform::Fill::SafeArea);
    auto* tracker = holder->GetComponent<TicketTracker>();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->ticketDisplay, holder->FindChild("Count")->GetComponent<Text>());
    EXPECT_EQ(tracker->ticketDisplay->text, "9");
    EXPECT_EQ(holder->FindChild("Icon")->GetComponent<Image>()->sprite, "ui/ticket");

    GameObject* notice = holder->FindChild("LowTicketsNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(tracker->notifyLowTickets, notice->GetComponent<Animation>());
    // The notice is part of the tree from the start but fully transparent.
    EXPECT_FLOAT_EQ(notice->alpha, 0);
    EXPECT_EQ(notice->FindChild("Text")->GetComponent<Text>()->text, "Not enough tickets");

    ExpectOnScreenAndTapThrough(holder);
    // Below the player panels, which take the top 300 px.
    EXPECT_LT(holder->transform.Position().y + holder->transform.size.y / 2, 960 - 300);
}

TEST_F(ContentFixture, TheMenuBalanceIsATrackerThatShowsTheStoredBalance) {
    engine.Prefs().SetInt(PrefKeys::Tickets, 120);
    TicketTracker* tracker = economy::BuildTicketBalance(engine, canvas);
    engine.Tick(0.02);
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->gameObject->Parent(), canvas);
    // Where the menu puts it: the top-right corner.
    tracker->transform->SetAnchoredPosition({400, 880});
    ExpectOnScreenAndTapThrough(tracker->gameObject);
    EXPECT_EQ(tracker->ticketDisplay->text, "120");
    ASSERT_NE(tracker->notifyLowTickets, nullptr);
    // A negative amount spends tickets. Taking 500 from 120 would leave -380, so the call returns
    // false, plays the low-tickets animation and leaves the stored balance at 120.
    EXPECT_FALSE(tracker->TicketTransaction(-500));
    EXPECT_EQ(tracker->notifyLowTickets->LastPlayed(), "low_tickets");
    EXPECT_EQ(engine.Prefs().GetInt(PrefKeys::Tickets, 0), 120);
}
