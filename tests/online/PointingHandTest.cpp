// The pointing hand of an online match, as each device draws it: it shows
// the player where to tap, so it is on the screen only of the device whose
// player may roll, and only until that player's first roll.
#include <gtest/gtest.h>

#include "engine/render/RecordingCompositor.h"
#include "engine/render/SceneRenderer.h"
#include "scenes/art/GameArt.h"
#include "tests/online/OnlineHarness.h"

namespace online::test {
namespace {

class PointingHand : public TwoPlayers {
protected:
    // Whether the device's next frame draws the hand.
    bool HandDrawn(Device& d) {
        engine::render::RecordingCompositor target(1080, 1920);
        engine::render::SceneRenderer renderer(target, &art);
        renderer.Render(d.engine);
        return renderer.FindItem("ui/hand") != nullptr;
    }
    // The device whose player has the turn, and the other.
    Device& Roller() { return a.Gm()->currentPlayer == a.Gm()->selfPlayerID ? a : b; }
    Device& Waiter() { return &Roller() == &a ? b : a; }
    // The walk over and the turn with the other player, on every device.
    bool TurnPassedTo(Device& next) {
        return world.WaitForDie(next, 45) && world.RunUntilEvery([&](Device& d) {
            return !d.Gm()->AnyTokenHasStepsLeft() && d.Gm()->currentPlayer == next.Gm()->selfPlayerID;
        });
    }
    GameArt art;
};

TEST_F(PointingHand, PointsOnlyAtTheDieOfTheDeviceWhoseTurnItIsUntilItsFirstRoll) {
    Device& first = Roller();
    Device& second = Waiter();
    ASSERT_TRUE(world.WaitForDie(first));
    EXPECT_TRUE(HandDrawn(first)) << "the player who may roll is shown where to tap";
    EXPECT_FALSE(HandDrawn(second)) << "no hand where the die cannot be rolled";

    ASSERT_TRUE(first.Roll(3));
    world.Frame();
    EXPECT_FALSE(HandDrawn(first)) << "the first roll puts the hand away";
    EXPECT_FALSE(HandDrawn(second));

    // The other player's turn: that device has not rolled yet, so its hand
    // comes now; the first device's stays away.
    ASSERT_TRUE(TurnPassedTo(second));
    EXPECT_TRUE(HandDrawn(second));
    EXPECT_FALSE(HandDrawn(first));

    ASSERT_TRUE(second.Roll(2));
    ASSERT_TRUE(TurnPassedTo(first));
    EXPECT_FALSE(HandDrawn(first)) << "a player who has rolled is not shown again";
    EXPECT_FALSE(HandDrawn(second));
}

TEST_F(PointingHand, ATurnMovedOnUnplayedTakesTheHandAwayAndBringsItBackWithTheTurn) {
    Device& first = Roller();
    Device& second = Waiter();
    ASSERT_TRUE(world.WaitForDie(first));
    ASSERT_TRUE(HandDrawn(first));
    // Nobody rolls: the master client moves the stalled turn on.
    ASSERT_TRUE(TurnPassedTo(second));
    EXPECT_FALSE(HandDrawn(first)) << "no hand once the turn has gone";
    EXPECT_TRUE(HandDrawn(second));
    ASSERT_TRUE(TurnPassedTo(first));
    EXPECT_TRUE(HandDrawn(first)) << "its turn again, and still no roll made";
    EXPECT_FALSE(HandDrawn(second));
}

}  // namespace
}  // namespace online::test
