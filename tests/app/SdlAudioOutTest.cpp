#include "app/desktop/SdlAudioOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

engine::AudioClipPtr Tone(int rate, int samples, int16_t level) {
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = "tone";
    clip->sampleRate = rate;
    clip->samples.assign(static_cast<size_t>(samples), level);
    return clip;
}

float Peak(const std::vector<float>& buffer) {
    float p = 0;
    for (float v : buffer) p = std::max(p, std::fabs(v));
    return p;
}

// The mixer is exercised directly, as the device thread would call it.
std::vector<float> Mix(desktop::SdlAudioOut& out, int frames) {
    std::vector<float> buffer(static_cast<size_t>(frames) * 2);
    out.Mix(buffer.data(), frames);
    return buffer;
}

}  // namespace

TEST(SdlAudioOutTest, APlayingClipIsHeardOnBothChannelsAndEndsByItself) {
    desktop::SdlAudioOut out;  // 44100 Hz until a device says otherwise
    out.Play(1, Tone(22050, 2205, 8000), 1, false);  // a tenth of a second
    auto first = Mix(out, 2000);
    EXPECT_GT(Peak(first), 0.1f);
    EXPECT_FLOAT_EQ(first[100], first[101]);
    // 2205 samples at half the device rate last 4410 frames.
    Mix(out, 2500);
    EXPECT_EQ(out.ActiveVoices(), 0);
    EXPECT_FLOAT_EQ(Peak(Mix(out, 500)), 0);
}

TEST(SdlAudioOutTest, VoicesAreMixedTogether) {
    desktop::SdlAudioOut out;
    out.Play(1, Tone(44100, 44100, 4000), 1, false);
    float one = Peak(Mix(out, 256));
    out.Play(2, Tone(44100, 44100, 4000), 1, false);
    float two = Peak(Mix(out, 256));
    EXPECT_NEAR(two, 2 * one, 0.01f);
}

TEST(SdlAudioOutTest, ALoopKeepsPlayingUntilStoppedAndStopsWithoutAClick) {
    desktop::SdlAudioOut out;
    out.Play(7, Tone(44100, 100, 8000), 0.5f, true);
    Mix(out, 10000);
    EXPECT_EQ(out.ActiveVoices(), 1);
    out.Stop(7);
    auto fade = Mix(out, 1000);
    // A short fade, not a cut: it starts near full and dies away.
    EXPECT_GT(std::fabs(fade[0]), 0.05f);
    EXPECT_LT(std::fabs(fade[2 * 200]), std::fabs(fade[0]));
    EXPECT_EQ(out.ActiveVoices(), 0);
}

TEST(SdlAudioOutTest, LoudOverlapsAreLimitedInsteadOfClipping) {
    desktop::SdlAudioOut out;
    for (int v = 1; v <= 6; ++v) out.Play(v, Tone(44100, 44100, 30000), 1, false);
    EXPECT_LE(Peak(Mix(out, 512)), 1.0f);
}

TEST(SdlAudioOutTest, EmptyOrBrokenClipsAreIgnored) {
    desktop::SdlAudioOut out;
    out.Play(1, nullptr, 1, false);
    out.Play(2, Tone(0, 100, 100), 1, false);
    out.Play(3, Tone(22050, 0, 0), 1, true);
    EXPECT_EQ(out.ActiveVoices(), 0);
}
