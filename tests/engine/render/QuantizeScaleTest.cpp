/*
 * Pins down the steps to which drawing scales are rounded, so that images can be reused.
 */
#include <gtest/gtest.h>

#include "engine/render/SceneRenderer.h"

using engine::render::SceneRenderer;

TEST(QuantizeScaleTest, ScalesNearRestSizeDrawAtRestSize) {
    for (float s : {0.91f, 1.0f, 1.1f, -1.0f}) EXPECT_FLOAT_EQ(SceneRenderer::QuantizeScale(s), 1) << s;
}

TEST(QuantizeScaleTest, LargerScalesSnapToQuarterOctavesAndSmallerOnesToTheHalfOctaveAbove) {
    // Quarter octaves are powers of 2^0.25, so 1.2 becomes 1.189. Below 1, 0.6 rises to 2^-0.5 =
    // 0.707. Results stay within 0.25..4, except that 0 remains 0.
    const struct {
        float in, out;
    } cases[] = {{2, 2}, {0.5f, 0.5f}, {0.6f, 0.70710678f}, {1.2f, 1.18920712f}, {100, 4}, {0.01f, 0.25f}, {0, 0}};
    for (auto& c : cases) EXPECT_NEAR(SceneRenderer::QuantizeScale(c.in), c.out, 1e-4) << c.in;
}
