#include <gtest/gtest.h>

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
    DrawCommand c;
    c.image = bar;
    c.transform = engine::Affine::Make({100, 100}, 90, {2, 2}) * engine::Affine::Make({-20, -5}, 0, {1, 1});
    target.Compositor().Draw(c);
    EXPECT_GT(At(100, 100).r, 200);
    EXPECT_GT(At(100, 70).r, 200);
    EXPECT_GT(At(100, 130).r, 200);
    EXPECT_EQ(At(130, 100).r, 0);  // where the bar would lie unturned
    EXPECT_EQ(At(70, 100).r, 0);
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
