/*
 * Feeds the tracker lists of rectangles with a hash for each and checks which pixels it reports as
 * changed since the frame before. The fixture's Frame runs one complete BeginFrame, Add, EndFrame
 * cycle, and the tracker keeps the previous frame between calls, so the order of Frame calls
 * within a test matters. Expectations use coverage and area where the exact split into rectangles
 * is left open.
 */
#include "engine/render/DamageTracker.h"

#include <gtest/gtest.h>

using engine::render::DamageTracker;
using engine::render::PixelRect;

namespace {

// Overlapping rectangles count twice, so this is an upper bound on the pixels touched.
int64_t Area(const std::vector<PixelRect>& rects) {
    int64_t a = 0;
    for (auto& r : rects) a += static_cast<int64_t>(r.w) * r.h;
    return a;
}

bool Covers(const std::vector<PixelRect>& rects, const PixelRect& want) {
    // Every pixel of want lies in some rectangle.
    for (int y = want.y; y < want.Bottom(); ++y)
        for (int x = want.x; x < want.Right(); ++x) {
            bool hit = false;
            for (auto& r : rects) hit = hit || (x >= r.x && x < r.Right() && y >= r.y && y < r.Bottom());
            if (!hit) return false;
        }
    return true;
}

class DamageTrackerTest : public ::testing::Test {
protected:
    void SetUp() override { tracker.Resize(320, 240, 32); }
    const std::vector<PixelRect>& Frame(std::initializer_list<std::pair<PixelRect, uint64_t>> draws) {
        // The same value is passed for each frame, so only the draws can differ.
        tracker.BeginFrame(7);
        for (auto& [r, h] : draws) tracker.Add(r, h);
        return tracker.EndFrame();
    }
    DamageTracker tracker;
};

}  // namespace

TEST_F(DamageTrackerTest, TheFirstFrameDamagesEverything) {
    auto rects = Frame({{{10, 10, 20, 20}, 1}});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (PixelRect{0, 0, 320, 240}));
}

TEST_F(DamageTrackerTest, AnUnchangedFrameDamagesNothing) {
    Frame({{{10, 10, 20, 20}, 1}, {{0, 0, 320, 240}, 2}});
    EXPECT_TRUE(Frame({{{10, 10, 20, 20}, 1}, {{0, 0, 320, 240}, 2}}).empty());
}

TEST_F(DamageTrackerTest, AMovedDrawDamagesWhereItWasAndWhereItIsOnly) {
    Frame({{{0, 0, 320, 240}, 9}, {{40, 40, 20, 20}, 1}});
    auto rects = Frame({{{0, 0, 320, 240}, 9}, {{200, 150, 20, 20}, 5}});
    EXPECT_TRUE(Covers(rects, {40, 40, 20, 20}));
    EXPECT_TRUE(Covers(rects, {200, 150, 20, 20}));
    // The full-screen draw is unchanged and adds nothing. The bound allows two by two tiles of 32
    // pixels for each position of the small one.
    EXPECT_LE(Area(rects), 2 * 64 * 64);
}

TEST_F(DamageTrackerTest, SwappingTheOrderOfOverlappingDrawsDamagesTheirOverlap) {
    Frame({{{0, 0, 64, 64}, 1}, {{32, 0, 64, 64}, 2}});
    // Rectangles and hashes are the same as before; only their order differs, which matters where
    // they overlap, at x 32..64.
    auto rects = Frame({{{32, 0, 64, 64}, 2}, {{0, 0, 64, 64}, 1}});
    EXPECT_TRUE(Covers(rects, {32, 0, 32, 64}));
    EXPECT_FALSE(Covers(rects, {200, 200, 1, 1}));
}

TEST_F(DamageTrackerTest, ADrawThatDisappearsDamagesItsArea) {
    Frame({{{100, 100, 10, 10}, 3}});
    EXPECT_TRUE(Covers(Frame({}), {100, 100, 10, 10}));
}

TEST_F(DamageTrackerTest, NeighbouringDamagedTilesMergeIntoOneRectangle) {
    // An empty frame uses up the full damage of the first one. The next draw then covers four by
    // three whole tiles.
    Frame({});
    auto rects = Frame({{{0, 0, 128, 96}, 4}});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (PixelRect{0, 0, 128, 96}));
}

TEST_F(DamageTrackerTest, DrawsOutsideTheTargetAreIgnored) {
    Frame({});
    EXPECT_TRUE(Frame({{{-100, -100, 50, 50}, 4}, {{400, 300, 10, 10}, 5}}).empty());
}
