#include "engine/render/Viewport.h"

#include <gtest/gtest.h>

using engine::Vec2;
using engine::render::Viewport;

TEST(ViewportTest, APortraitTargetOfTheLogicalSizeMapsOneToOne) {
    Viewport v = Viewport::Fit(1080, 1920);
    EXPECT_FLOAT_EQ(v.scale, 1);
    Vec2 p = v.ToPixel({0, 0});
    EXPECT_FLOAT_EQ(p.x, 540);
    EXPECT_FLOAT_EQ(p.y, 960);
    p = v.ToPixel({-540, 960});  // top-left corner of the logical screen
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
}

TEST(ViewportTest, AWideTargetGetsBarsAtTheSides) {
    Viewport v = Viewport::Fit(1920, 1080);
    EXPECT_FLOAT_EQ(v.scale, 1080.0f / 1920);
    EXPECT_FLOAT_EQ(v.offsetY, 0);
    EXPECT_GT(v.offsetX, 600);
    EXPECT_FALSE(v.Contains({10, 500}));
    EXPECT_TRUE(v.Contains({960, 540}));
}

TEST(ViewportTest, ATallTargetGetsBarsAboveAndBelow) {
    Viewport v = Viewport::Fit(1080, 2400);
    EXPECT_FLOAT_EQ(v.scale, 1);
    EXPECT_FLOAT_EQ(v.offsetY, 240);
    EXPECT_FALSE(v.Contains({540, 100}));
}

TEST(ViewportTest, PixelsAndLogicalUnitsRoundTrip) {
    for (auto [w, h] : {std::pair{1080, 1920}, {540, 960}, {2000, 1200}, {333, 777}}) {
        Viewport v = Viewport::Fit(w, h);
        for (Vec2 p : {Vec2{0, 0}, Vec2{-500, 900}, Vec2{123, -456}}) {
            Vec2 back = v.ToLogical(v.ToPixel(p));
            EXPECT_NEAR(back.x, p.x, 1e-2) << w << "x" << h;
            EXPECT_NEAR(back.y, p.y, 1e-2) << w << "x" << h;
        }
    }
}
