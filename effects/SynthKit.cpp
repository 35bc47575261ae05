/*
 * Shared building blocks for synthesised sound: a table-based sine, adders for voiced syllables
 * and noise bursts, and the conversion to a 16-bit clip. The adders mix into a float buffer that
 * they lengthen as needed; ToClip comes last, since it scales by the loudest sample of the
 * finished mix.
 */
#include "effects/SynthKit.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace synth {

namespace {
constexpr int TableSize = 4096;

const std::array<float, TableSize + 1>& SineTable() {
    // The extra last entry lets FastSin read i + 1 without wrapping.
    static const std::array<float, TableSize + 1> table = [] {
        std::array<float, TableSize + 1> t{};
        for (int i = 0; i <= TableSize; ++i) t[i] = std::sin(2 * Pi * i / TableSize);
        return t;
    }();
    return table;
}
}  // namespace

float FastSin(float phase01) {
    const auto& table = SineTable();
    // The phase counts cycles, so whole turns drop out: -0.25 becomes 0.75, table position 3072,
    // and the result is -1.
    phase01 -= std::floor(phase01);
    float pos = phase01 * TableSize;
    int i = static_cast<int>(pos);
    // A tiny negative phase can round up to exactly 1, giving position 4096; the last interval
    // with f = 1 then yields the final entry.
    if (i >= TableSize) i = TableSize - 1;
    float f = pos - i;
    return table[i] + (table[i + 1] - table[i]) * f;
}

void AddSyllable(std::vector<float>& out, const Syllable& s, uint32_t seed) {
    size_t begin = Samples(s.start);
    size_t count = Samples(s.duration);
    if (out.size() < begin + count) out.resize(begin + count, 0);
    Noise noise(seed);
    BandPass formants[3];
    float phase = 0;
    for (size_t i = 0; i < count; ++i) {
        float t = static_cast<float>(i) / std::max<size_t>(1, count - 1);
        // The vowel glides slowly, so the filters are retuned only every 32 samples.
        if (i % 32 == 0) {
            auto mix = [t](float a, float b) { return a + (b - a) * t; };
            formants[0].Tune(mix(s.from.f1, s.to.f1), 6);
            formants[1].Tune(mix(s.from.f2, s.to.f2), 8);
            formants[2].Tune(mix(s.from.f3, s.to.f3), 10);
        }
        float pitch = s.pitchFrom + (s.pitchTo - s.pitchFrom) * t;
        // Summing the phase step by step keeps the wave continuous while the pitch glides.
        phase += pitch / SampleRate;
        phase -= std::floor(phase);
        // A glottal-like pulse: a falling ramp, rich in harmonics, softened.
        float source = (1 - 2 * phase) * (1 - s.breath) + noise.White() * s.breath * 3;
        float voiced = formants[0].Process(source) * 1.0f + formants[1].Process(source) * 0.6f +
                       formants[2].Process(source) * 0.25f;
        // Smooth onset and release so syllables join without clicks.
        float attack = std::min(1.0f, Seconds(i) / 0.025f);
        float release = std::min(1.0f, Seconds(count - i) / 0.06f);
        out[begin + i] += voiced * attack * release * s.loudness;
    }
}

void AddNoiseBurst(std::vector<float>& out, float start, float duration, float centre, float q, float loudness,
                   uint32_t seed) {
    size_t begin = Samples(start);
    size_t count = Samples(duration);
    if (out.size() < begin + count) out.resize(begin + count, 0);
    Noise noise(seed);
    BandPass band;
    band.Tune(centre, q);
    for (size_t i = 0; i < count; ++i) {
        // On a burst shorter than both fades they overlap: at 20 ms long, their product peaks at
        // about 0.22, halfway through.
        float fadeIn = std::min(1.0f, Seconds(i) / 0.015f);
        float fadeOut = std::min(1.0f, Seconds(count - i) / 0.03f);
        out[begin + i] += band.Process(noise.White()) * fadeIn * fadeOut * loudness;
    }
}

namespace {
// Engines on several threads (the online tests run two bots in one process)
// make clips at the same time.
std::atomic<long> clipsMade{0};
}  // namespace

long ClipsMade() { return clipsMade; }

engine::AudioClipPtr ToClip(std::string name, const std::vector<float>& samples, float peak) {
    ++clipsMade;
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = SampleRate;
    float max = 0;
    for (float v : samples) max = std::max(max, std::fabs(v));
    // Scales the loudest sample to the peak: a maximum of 2 with peak 0.7 gives gain 0.35 and a
    // stored value of 22937. A silent or empty buffer gets gain 0, which avoids dividing by zero.
    float gain = max > 1e-9f ? peak / max : 0;
    clip->samples.reserve(samples.size());
    for (float v : samples) {
        float x = std::clamp(v * gain, -1.0f, 1.0f);
        clip->samples.push_back(static_cast<int16_t>(std::lround(x * 32767)));
    }
    return clip;
}

}  // namespace synth
