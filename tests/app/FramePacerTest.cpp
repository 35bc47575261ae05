#include "app/desktop/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

using desktop::FramePacer;
using engine::render::PixelRect;

namespace {

constexpr long long Picture = 1080LL * 1920;

// Runs frames that each change the given rectangles.
void Frames(FramePacer& pacer, int frames, const std::vector<PixelRect>& changed, bool input = false) {
    for (int i = 0; i < frames; ++i) pacer.Frame(changed, Picture, input);
}

}  // namespace

TEST(FramePacerTest, AStillScreenOrAPulseInPlaceDropsToHalfTheFramesAfterASecond) {
    FramePacer still;
    EXPECT_DOUBLE_EQ(still.FrameSeconds(), FramePacer::FullRate);
    Frames(still, FramePacer::CalmAfterFrames - 1, {});
    EXPECT_FALSE(still.Calm());
    Frames(still, 1, {});
    EXPECT_DOUBLE_EQ(still.FrameSeconds(), FramePacer::CalmRate);

    // A token's pulse: the same 128 x 128 tiles on some frames, nothing on the others.
    FramePacer pulse;
    for (int i = 0; i < FramePacer::CalmAfterFrames; ++i)
        Frames(pulse, 1, i % 3 ? std::vector<PixelRect>{} : std::vector<PixelRect>{{64, 96, 128, 128}});
    EXPECT_TRUE(pulse.Calm());
}

TEST(FramePacerTest, InputMotionOrALargeChangeBringsBackTheFullRateAtOnce) {
    const struct {
        const char* what;
        std::vector<PixelRect> changed;
        bool input;
    } cases[] = {
        {"a tap or a key", {}, true},
        {"a token moving off the calm place", {{400, 900, 96, 96}}, false},
        {"a tumbling die (over a hundredth of the picture)", {{64, 96, 256, 160}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FramePacer pacer;
        Frames(pacer, FramePacer::CalmAfterFrames + 5, {{64, 96, 128, 128}});
        ASSERT_TRUE(pacer.Calm());
        pacer.Frame(c.changed, Picture, c.input);
        EXPECT_DOUBLE_EQ(pacer.FrameSeconds(), FramePacer::FullRate);
    }
}

TEST(FramePacerTest, ASlowDriftOfTheWholePictureStaysCalmAndAFastOneDoesNot) {
    const std::vector<PixelRect> whole{{0, 0, 1080, 1920}}, mascot{{96, 400, 256, 64}};
    // The menu: the background steps a pixel every ninth frame, the mascot
    // sways in its place in between.
    FramePacer slow;
    for (int i = 0; i < 3 * FramePacer::CalmAfterFrames; ++i) slow.Frame(i % 9 ? mascot : whole, Picture, false);
    EXPECT_TRUE(slow.Calm());
    // The whole picture changing frame after frame (a fade, a fast scroll).
    slow.Frame(whole, Picture, false);
    EXPECT_TRUE(slow.Calm());
    slow.Frame(whole, Picture, false);
    EXPECT_FALSE(slow.Calm());
    FramePacer fast;
    Frames(fast, 2 * FramePacer::CalmAfterFrames, whole);
    EXPECT_FALSE(fast.Calm());
}

TEST(FramePacerTest, SomethingGlidingAcrossTheScreenNeverCountsAsCalm) {
    FramePacer pacer;
    // A token gliding two pixels a frame for three seconds.
    for (int i = 0; i < 180; ++i) {
        pacer.Frame({{100 + 2 * i, 800, 96, 96}}, Picture, false);
        EXPECT_FALSE(pacer.Calm()) << i;
    }
}
