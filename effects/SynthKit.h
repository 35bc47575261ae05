#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioClip.h"

// Building blocks for sounds made in code: a repeatable noise source,
// filters, envelopes and the conversion of a float buffer to a clip. All of it
// is deterministic, so every run (and every test) hears the same sounds.
namespace synth {

constexpr int SampleRate = 22050;
constexpr float Pi = 3.14159265358979f;

// xorshift32: cheap and repeatable; quality is plenty for noise.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [-1, 1].
    float White() { return static_cast<float>(Next() & 0xffffff) / 8388607.5f - 1.0f; }
    // Uniform in [lo, hi].
    float Range(float lo, float hi) { return lo + (hi - lo) * (static_cast<float>(Next() & 0xffffff) / 16777215.0f); }

private:
    uint32_t state;
};

// A resonant band-pass (constant peak gain), retunable between samples.
class BandPass {
public:
    void Tune(float centre, float q) {
        float w = 2 * Pi * centre / SampleRate;
        float alpha = std::sin(w) / (2 * q);
        float a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    float Process(float x) {
        float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    float b0 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// One-pole smoothing low-pass; High() gives the matching high-pass.
class OnePole {
public:
    explicit OnePole(float cutoff) { SetCutoff(cutoff); }
    void SetCutoff(float cutoff) { k = 1 - std::exp(-2 * Pi * cutoff / SampleRate); }
    float Low(float x) { return y += k * (x - y); }
    float High(float x) { return x - Low(x); }

private:
    float k = 0, y = 0;
};

// Sine by table, for the many partials of the music.
float FastSin(float phase01);

inline float Seconds(size_t sample) { return static_cast<float>(sample) / SampleRate; }
inline size_t Samples(float seconds) { return static_cast<size_t>(seconds * SampleRate + 0.5f); }
inline float MidiToHz(float note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

// A voiced sound shaped by three formants (a vowel), with pitch and vowel
// gliding from start to end, and an optional breath of noise.
struct Vowel {
    float f1, f2, f3;
};
struct Syllable {
    float start, duration;         // seconds
    float pitchFrom, pitchTo;      // Hz
    Vowel from, to;
    float loudness = 1;
    float breath = 0.02f;          // share of noise in the source
};
void AddSyllable(std::vector<float>& out, const Syllable& s, uint32_t seed);
// Band-passed noise (a consonant like "s" or "h") with a linear fade in and out.
void AddNoiseBurst(std::vector<float>& out, float start, float duration, float centre, float q, float loudness,
                   uint32_t seed);

// Scales to the peak and converts to 16-bit; the peak keeps headroom so
// overlapping effects do not clip.
engine::AudioClipPtr ToClip(std::string name, const std::vector<float>& samples, float peak = 0.8f);
// Clips made by ToClip so far in this process: every synthesised sound goes
// through it, so a run that must make none can be checked.
long ClipsMade();

}  // namespace synth
