/*
 * Checks the generated effects and the music loop by measuring their samples, since a test cannot
 * judge them by ear. Peak and Rms turn 16-bit samples into fractions of full scale, which the
 * tests hold against limits for loudness, clipping and silence. Other tests compare clips or bars
 * with each other to show that they repeat exactly or really differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "effects/EffectsContent.h"
#include "effects/MusicComposer.h"
#include "effects/SoundSynth.h"

using namespace engine;

namespace {

float Peak(const AudioClip& c) {
    int m = 0;
    // The sample is widened to int before abs, because -32768 has no positive counterpart in 16
    // bits.
    for (int16_t s : c.samples) m = std::max(m, std::abs(static_cast<int>(s)));
    return m / 32767.0f;
}

float Rms(const AudioClip& c, size_t from, size_t to) {
    // Covers the samples from `from` up to but not including `to`, which must lie within the clip.
    // An empty range gives 0, as the divisor is kept at 1 or more.
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(c.samples[i]) * c.samples[i];
    return static_cast<float>(std::sqrt(sum / std::max<size_t>(1, to - from)) / 32767.0);
}

}  // namespace

TEST(SoundSynth, EveryEffectIsAnAudibleUnclippedMonoClipOfItsLength) {
    struct Case {
        AudioClipPtr clip;
        float minSeconds, maxSeconds;
    } cases[] = {
        {SoundSynth::DiceRattle(), 1.5f, 2.1f}, {SoundSynth::SnakeHiss(), 0.8f, 1.2f},
        {SoundSynth::LadderUp(), 0.6f, 1.1f},   {SoundSynth::LadderDown(), 0.5f, 0.9f},
        {SoundSynth::Applause(), 1.8f, 2.5f},   {SoundSynth::Oops(), 0.3f, 0.8f},
        {SoundSynth::Aha(), 0.4f, 0.8f},        {SoundSynth::FallbackVoice(true, 2), 0.4f, 1.0f},
        {SoundSynth::FallbackVoice(false, 0), 0.4f, 1.0f},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(c.clip);
        EXPECT_EQ(c.clip->sampleRate, 22050) << c.clip->name;
        EXPECT_GE(c.clip->Length(), c.minSeconds) << c.clip->name;
        EXPECT_LE(c.clip->Length(), c.maxSeconds) << c.clip->name;
        EXPECT_GT(Peak(*c.clip), 0.3f) << c.clip->name;
        EXPECT_LT(Peak(*c.clip), 0.99f) << c.clip->name;
        EXPECT_FALSE(c.clip->name.empty());
    }
}

TEST(SoundSynth, EffectsAreMadeOnceAndRepeatExactly) {
    // This compares pointers, so both calls must return the very same clip, not just equal
    // samples.
    EXPECT_EQ(SoundSynth::DiceRattle(), SoundSynth::DiceRattle());
    auto a = SoundSynth::FallbackVoice(false, 3);
    auto b = SoundSynth::FallbackVoice(false, 3);
    EXPECT_EQ(a->samples, b->samples);
    EXPECT_NE(SoundSynth::FallbackVoice(false, 3)->samples, SoundSynth::FallbackVoice(false, 4)->samples);
    EXPECT_NE(SoundSynth::FallbackVoice(true, 0)->samples, SoundSynth::FallbackVoice(false, 0)->samples);
}

TEST(Music, TheLoopIsHalfAMinuteToAMinuteSoftAndWithoutASeam) {
    AudioClipPtr music = effects::MusicClip();
    ASSERT_TRUE(music);
    EXPECT_EQ(music, MusicComposer::Loop());
    EXPECT_EQ(music->sampleRate, 22050);
    EXPECT_GE(music->Length(), 30);
    EXPECT_LE(music->Length(), 60);
    const auto& s = music->samples;
    // No click at the seam: the jump from the last sample to the first is as
    // small as an ordinary step inside the loop.
    int seam = std::abs(s.front() - s.back());
    int largestStep = 0;
    for (size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
    EXPECT_LE(seam, largestStep);
    EXPECT_LT(seam, 2000);
    // Soft throughout: every four seconds has sound, none is loud.
    size_t window = 4 * 22050;
    // Only whole windows of 88200 samples are measured; a shorter remainder at the end is left
    // out.
    for (size_t from = 0; from + window <= s.size(); from += window) {
        float rms = Rms(*music, from, from + window);
        EXPECT_GT(rms, 0.02f) << from;
        EXPECT_LT(rms, 0.35f) << from;
    }
}

TEST(Music, ThePhrasesDifferSoTheLoopIsNotOneBarRepeated) {
    AudioClipPtr music = effects::MusicClip();
    // A bar is 3 s, or 66150 samples. Comparing bar 14 reads up to sample 992250, so the loop must
    // last at least 45 s for these checks to stay in range.
    const size_t bar = static_cast<size_t>(3.0 * 22050);
    // Bars of the theme, the bridge and the close are not copies of each other.
    auto differs = [&](size_t a, size_t b) {
        double diff = 0;
        for (size_t i = 0; i < bar; ++i) diff += std::abs(music->samples[a * bar + i] - music->samples[b * bar + i]);
        // The mean difference per sample must exceed 200 on the 16-bit scale, so tiny deviations
        // do not count as a different phrase.
        return diff / bar > 200;
    };
    EXPECT_TRUE(differs(0, 8));
    EXPECT_TRUE(differs(1, 9));
    EXPECT_TRUE(differs(2, 14));
}
