#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "app/desktop/OffscreenTarget.h"
#include "engine/render/VectorCanvas.h"

using engine::Color;
using engine::render::DrawCommand;
using engine::render::Paint;
using engine::render::VectorCanvas;

// The desktop compositor, checked on real pixels of a software target.
namespace {

struct Rgb {
    int r, g, b;
};

class SdlCompositorTest : public ::testing::Test {
protected:
    SdlCompositorTest() : target(200, 200) {}
    void SetUp() override {
        ASSERT_TRUE(target.Ok()) << target.Error();
        target.Compositor().Clear(Color(0, 0, 0, 1));
        white = target.Compositor().CreateImage(40, 40, [](VectorCanvas& c) {
            c.BeginPath();
            c.Rect(0, 0, 40, 40);
            c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
        });
        ASSERT_NE(white, 0u);
    }
    Rgb At(int x, int y) {
        uint32_t p = target.Pixel(x, y);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    DrawCommand At40(float x, float y) {
        DrawCommand c;
        c.image = white;
        c.transform.tx = x;
        c.transform.ty = y;
        return c;
    }
    desktop::OffscreenTarget target;
    engine::render::ImageId white = 0;
};

}  // namespace

TEST_F(SdlCompositorTest, AnImageIsPlacedWithItsTintAndAlpha) {
    DrawCommand c = At40(10, 10);
    c.tint = Color(1, 0, 0, 0.5f);
    target.Compositor().Draw(c);
    Rgb in = At(30, 30), out = At(60, 60);
    EXPECT_NEAR(in.r, 128, 3);
    EXPECT_EQ(in.g, 0);
    EXPECT_EQ(out.r, 0);
}

TEST_F(SdlCompositorTest, AScaledAndRotatedImageLandsWhereItsTransformSays) {
    // A 40 x 10 bar, twice the size and turned a quarter turn about the
    // target's centre: 20 wide and 80 tall.
    engine::render::ImageId bar = target.Compositor().CreateImage(40, 10, [](VectorCanvas& c) {
        c.BeginPath();
        c.Rect(0, 0, 40, 10);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
    });
    // In motion or at rest (sampled more coarsely when moving): the same place.
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "at rest");
        target.Compositor().Clear(Color(0, 0, 0, 1));
        DrawCommand c;
        c.image = bar;
        c.moving = moving;
        c.transform = engine::Affine::Make({100, 100}, 90, {2, 2}) * engine::Affine::Make({-20, -5}, 0, {1, 1});
        target.Compositor().Draw(c);
        EXPECT_GT(At(100, 100).r, 200);
        EXPECT_GT(At(100, 70).r, 200);
        EXPECT_GT(At(100, 130).r, 200);
        EXPECT_EQ(At(130, 100).r, 0);  // where the bar would lie unturned
        EXPECT_EQ(At(70, 100).r, 0);
    }
}

TEST_F(SdlCompositorTest, AStretchedImageKeepsItsTintAndCoversExactlyItsBox) {
    for (bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "at rest");
        target.Compositor().Clear(Color(0, 0, 0, 1));
        // 40 x 40 stretched to 60 x 30 at (20, 30), half-transparent green.
        DrawCommand c = At40(20, 30);
        c.transform.a = 1.5f;
        c.transform.d = 0.75f;
        c.tint = Color(0, 1, 0, 0.5f);
        c.moving = moving;
        target.Compositor().Draw(c);
        Rgb in = At(50, 45);
        EXPECT_EQ(in.r, 0);
        EXPECT_NEAR(in.g, 128, 3);
        for (auto [x, y] : {std::pair{21, 31}, {78, 58}, {50, 31}, {21, 58}}) EXPECT_GT(At(x, y).g, 100) << x << "," << y;
        for (auto [x, y] : {std::pair{19, 45}, {81, 45}, {50, 29}, {50, 61}}) EXPECT_EQ(At(x, y).g, 0) << x << "," << y;
    }
}

TEST_F(SdlCompositorTest, ASheardImageIsDrawnAsTriangles) {
    DrawCommand c = At40(0, 0);
    c.transform.a = 1;
    c.transform.c = 1;  // x' = x + y: a parallelogram leaning right
    c.transform.d = 1;
    c.transform.tx = 50;
    c.transform.ty = 50;
    target.Compositor().Draw(c);
    EXPECT_GT(At(55, 52).r, 200);   // near the top-left corner
    EXPECT_GT(At(125, 88).r, 200);  // the bottom row is shifted right by 40
    EXPECT_EQ(At(52, 88).r, 0);     // the shear leaves the bottom-left empty
}

TEST_F(SdlCompositorTest, ARadialFillShowsAPieClockwiseFromTheTop) {
    DrawCommand c = At40(80, 80);
    c.radialFill = 0.25f;
    target.Compositor().Draw(c);
    EXPECT_GT(At(110, 90).r, 200);  // top right: within the first quarter
    EXPECT_EQ(At(90, 90).r, 0);     // top left: the last quarter, unfilled
    EXPECT_EQ(At(110, 110).r, 0);   // bottom right: the second quarter
}

TEST_F(SdlCompositorTest, AFillOfARegionShowsOnlyThatPart) {
    DrawCommand c = At40(10, 10);
    c.region.u1 = 0.5f;
    target.Compositor().Draw(c);
    EXPECT_GT(At(20, 30).r, 200);
    EXPECT_EQ(At(40, 30).r, 0);
}

TEST_F(SdlCompositorTest, DrawsStayInsideTheClip) {
    target.Compositor().SetClip({0, 0, 25, 200});
    target.Compositor().Draw(At40(10, 10));
    target.Compositor().SetClip({});
    EXPECT_GT(At(20, 20).r, 200);
    EXPECT_EQ(At(30, 20).r, 0);
}

TEST_F(SdlCompositorTest, TwoHalvesOfAScaledPictureMeetWithoutASeam) {
    // A wrapped background: the picture drawn in two pieces side by side and
    // one above the other, scaled by a step that puts their shared edges
    // between pixels. Nothing of the black beneath may show through.
    for (float scale : {0.884f, 0.6667f, 1.41f, 0.3125f})
        for (float split : {0.3f, 0.5f, 0.73f}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " split " << split);
            target.Compositor().Clear(Color(0, 0, 0, 1));
            auto piece = [&](float u0, float u1, float v0, float v1, float shiftU, float shiftV) {
                DrawCommand c = At40(10.3f, 12.6f);
                c.transform.a = c.transform.d = scale;
                c.transform.tx += shiftU * 40 * scale;
                c.transform.ty += shiftV * 40 * scale;
                c.region = {u0, v0, u1, v1};
                target.Compositor().Draw(c);
            };
            piece(split, 1, 0, 1, -split, 0);
            piece(0, split, 0, 1, 1 - split, 0);
            int left = static_cast<int>(std::ceil(10.3f)), right = static_cast<int>(std::floor(10.3f + 40 * scale));
            int row = static_cast<int>(12.6f + 20 * scale);
            for (int x = left + 1; x < right - 1; ++x) EXPECT_GT(At(x, row).r, 200) << "x " << x;

            target.Compositor().Clear(Color(0, 0, 0, 1));
            piece(0, 1, split, 1, 0, -split);
            piece(0, 1, 0, split, 0, 1 - split);
            int top = static_cast<int>(std::ceil(12.6f)), bottom = static_cast<int>(std::floor(12.6f + 40 * scale));
            int column = static_cast<int>(10.3f + 20 * scale);
            for (int y = top + 1; y < bottom - 1; ++y) EXPECT_GT(At(column, y).r, 200) << "y " << y;
        }
}
