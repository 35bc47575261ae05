#include "engine/render/Viewport.h"

#include <gtest/gtest.h>

#include <string>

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

// Every shape of target is filled: the short side keeps the reference size
// and the logical screen grows along the other, so its corners are the
// target's corners and no pixel is left over for a bar.
TEST(ViewportTest, EveryShapeIsFilledWithTheShortSideAtTheReferenceSize) {
    struct Case {
        int w, h;
        float logicalW, logicalH;
    };
    const Case cases[] = {
        {1080, 1920, 1080, 1920},         // the reference phone
        {360, 640, 1080, 1920},           // the same shape, smaller
        {390, 844, 1080, 1080.0f * 844 / 390},   // a tall phone: a taller screen
        {430, 932, 1080, 1080.0f * 932 / 430},
        {1080, 2400, 1080, 2400},
        {768, 1024, 1920.0f * 768 / 1024, 1920},  // a tablet: a wider screen
        {1920, 1080, 1920.0f * 1920 / 1080, 1920}, // a desktop window
        {1280, 800, 1920.0f * 1280 / 800, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Viewport v = Viewport::Fit(c.w, c.h);
        EXPECT_NEAR(v.logicalWidth, c.logicalW, 0.05f);
        EXPECT_NEAR(v.logicalHeight, c.logicalH, 0.05f);
        EXPECT_NEAR(v.PixelWidth(), c.w, 0.01f);
        EXPECT_NEAR(v.PixelHeight(), c.h, 0.01f);
        Vec2 topLeft = v.ToPixel({-v.logicalWidth / 2, v.logicalHeight / 2});
        Vec2 bottomRight = v.ToPixel({v.logicalWidth / 2, -v.logicalHeight / 2});
        EXPECT_NEAR(topLeft.x, 0, 0.01f);
        EXPECT_NEAR(topLeft.y, 0, 0.01f);
        EXPECT_NEAR(bottomRight.x, c.w, 0.01f);
        EXPECT_NEAR(bottomRight.y, c.h, 0.01f);
        for (Vec2 corner : {Vec2{0, 0}, Vec2{c.w - 0.5f, 0}, Vec2{0, c.h - 0.5f}, Vec2{c.w - 0.5f, c.h - 0.5f}})
            EXPECT_TRUE(v.Contains(corner)) << corner.x << "," << corner.y;
        // The reference screen always fits whole, so nothing laid out on it is cut off.
        EXPECT_GE(v.logicalWidth, Viewport::ReferenceWidth);
        EXPECT_GE(v.logicalHeight, Viewport::ReferenceHeight);
    }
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
