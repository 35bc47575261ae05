/*
 * Checks when a press and a release make a tap: the release must come within TapSlop of the press,
 * and the tap is reported at the press point. A press is used up by its release or dropped by a
 * cancel.
 */
#include "engine/TapGesture.h"

#include <gtest/gtest.h>

using engine::TapGesture;
using engine::Vec2;

TEST(TapGestureTest, AReleaseNearThePressTapsWhereThePressBegan) {
    struct Case {
        Vec2 press, release;
        bool taps;
    };
    const Case cases[] = {
        {{100, 200}, {100, 200}, true},
        {{100, 200}, {100 + TapGesture::TapSlop, 200}, true},       // right at the edge
        {{100, 200}, {130, 230}, true},                             // 42 units on a slant
        {{100, 200}, {100, 200 - TapGesture::TapSlop - 1}, false},  // a drag
        {{-50, -50}, {0, 0}, false},                                // 71 units on a slant
    };
    for (const Case& c : cases) {
        TapGesture g;
        g.Press(c.press);
        auto tap = g.Release(c.release);
        EXPECT_EQ(tap.has_value(), c.taps) << c.release.x << "," << c.release.y;
        // A press at (100, 200) released at (130, 230) still taps at (100, 200).
        if (tap) EXPECT_EQ(*tap, c.press);
        // Even a release too far away to tap ends the press.
        EXPECT_FALSE(g.Pressed());
    }
}

TEST(TapGestureTest, AReleaseWithoutAPressOrAfterACancelTapsNothing) {
    TapGesture g;
    EXPECT_FALSE(g.Release({0, 0}));
    g.Press({10, 10});
    g.Cancel();
    EXPECT_FALSE(g.Release({10, 10}));
    // Each press makes at most one tap.
    g.Press({10, 10});
    EXPECT_TRUE(g.Release({10, 10}));
    EXPECT_FALSE(g.Release({10, 10}));
}
