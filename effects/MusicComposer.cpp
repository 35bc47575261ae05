#include "effects/MusicComposer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/SynthKit.h"

using namespace synth;

namespace {

struct Chord {
    int root;   // MIDI note of the bass
    bool minor;
};

struct Note {
    float beat;      // start, in beats from the loop's start
    float beats;     // length
    int midi;
};

// C, Am, F, G and friends: the four phrases' harmony, one chord a bar.
const Chord Progression[16] = {
    {48, false}, {45, true}, {41, false}, {43, false},   // theme
    {48, false}, {45, true}, {38, true}, {43, false},    // theme varied
    {41, false}, {43, false}, {40, true}, {45, true},    // bridge
    {41, false}, {43, false}, {48, false}, {48, false},  // return home
};

// Rhythms of a bar, in beats.
const std::vector<std::vector<float>> Rhythms = {
    {2, 2}, {1, 1, 2}, {1.5f, 0.5f, 2}, {1, 1, 1, 1}, {2, 1, 1}, {3, 1}, {1, 0.5f, 0.5f, 2},
};

// The melody's notes: C major pentatonic from G4 to A5.
const int Scale[] = {67, 69, 72, 74, 76, 79, 81};
constexpr int ScaleSize = 7;

bool InChord(int midi, const Chord& c) {
    int rel = ((midi - c.root) % 12 + 12) % 12;
    return rel == 0 || rel == (c.minor ? 3 : 4) || rel == 7;
}

int NearestChordTone(int from, const Chord& c) {
    int best = from;
    int bestDistance = 1000;
    for (int m = 65; m <= 83; ++m) {
        if (!InChord(m, c)) continue;
        int d = std::abs(m - from);
        if (d < bestDistance) {
            bestDistance = d;
            best = m;
        }
    }
    return best;
}

int ScaleIndex(int midi) {
    int best = 0;
    for (int i = 0; i < ScaleSize; ++i)
        if (std::abs(Scale[i] - midi) < std::abs(Scale[best] - midi)) best = i;
    return best;
}

// One bar of melody: a chord tone on the downbeat, then mostly steps.
void ComposeBar(std::vector<Note>& out, int bar, int& last, Noise& rnd, bool closing) {
    const Chord& chord = Progression[bar];
    const auto& rhythm = closing ? std::vector<float>{4} : Rhythms[rnd.Next() % Rhythms.size()];
    float beat = static_cast<float>(bar * 4);
    for (size_t i = 0; i < rhythm.size(); ++i) {
        int note;
        if (i == 0) {
            note = closing ? 72 : NearestChordTone(last, chord);
        } else {
            // A rest now and then lets the tune breathe.
            if (rnd.Next() % 7 == 0) {
                beat += rhythm[i];
                continue;
            }
            int idx = ScaleIndex(last);
            int step = static_cast<int>(rnd.Next() % 5) - 2;  // -2..2
            if (step == 0) step = (rnd.Next() % 2) ? 1 : -1;
            idx = std::clamp(idx + step, 0, ScaleSize - 1);
            note = Scale[idx];
        }
        out.push_back({beat, rhythm[i], note});
        last = note;
        beat += rhythm[i];
    }
}

std::vector<Note> ComposeMelody() {
    std::vector<Note> melody;
    Noise rnd(20240);
    int last = 76;
    // The theme.
    for (int bar = 0; bar < 4; ++bar) ComposeBar(melody, bar, last, rnd, false);
    // The theme again for two bars, moved to its new chords, then new ground.
    size_t themeNotes = 0;
    for (auto& n : melody)
        if (n.beat < 8) ++themeNotes;
    for (size_t i = 0; i < themeNotes; ++i) {
        Note n = melody[i];
        n.beat += 16;
        int bar = static_cast<int>(n.beat / 4);
        if (n.beat == bar * 4.0f) n.midi = NearestChordTone(n.midi, Progression[bar]);
        melody.push_back(n);
        last = n.midi;
    }
    for (int bar = 6; bar < 15; ++bar) ComposeBar(melody, bar, last, rnd, false);
    ComposeBar(melody, 15, last, rnd, true);
    return melody;
}

// Adds a tone into the loop, wrapping what runs past the end to the start.
void AddTone(std::vector<float>& out, float start, float length, float hz, float loudness, float attack,
             float decay, float release, const float* partials, int partialCount) {
    const size_t n = out.size();
    size_t begin = Samples(start);
    size_t count = Samples(length + release);
    float phase = 0;
    float step = hz / SampleRate;
    // The decay is kept as a running product: a multiply a sample, not an exp.
    const float fall = std::exp(-1.0f / (decay * SampleRate));
    const size_t attackEnd = Samples(attack), releaseStart = Samples(length);
    const float releaseStep = 1.0f / std::max<size_t>(1, count - releaseStart);
    float decayed = 1;
    for (size_t i = 0; i < count; ++i) {
        float env = decayed;
        decayed *= fall;
        if (i < attackEnd) env *= static_cast<float>(i) / attackEnd;
        if (i > releaseStart) env *= std::max(0.0f, 1 - (i - releaseStart) * releaseStep);
        float v = 0;
        for (int p = 0; p < partialCount; ++p) v += partials[p] * FastSin(phase * (p + 1));
        out[(begin + i) % n] += v * env * loudness;
        phase += step;
        if (phase >= 1) phase -= 1;  // whole turns: every partial stays continuous
    }
}

}  // namespace

engine::AudioClipPtr MusicComposer::Loop() {
    static const engine::AudioClipPtr clip = [] {
        const float beat = 60.0f / BeatsPerMinute;
        std::vector<float> out(Samples(LoopSeconds()), 0);

        // Melody: a soft electric-piano-like tone.
        const float keys[] = {1.0f, 0.22f, 0.07f};
        for (const Note& n : ComposeMelody())
            AddTone(out, n.beat * beat, n.beats * beat * 0.92f, MidiToHz(static_cast<float>(n.midi)), 0.2f, 0.015f,
                    1.1f, 0.25f, keys, 3);

        // Pads: the chord's three notes, slow to swell, held through the bar.
        const float pad[] = {1.0f, 0.1f};
        for (int bar = 0; bar < Bars; ++bar) {
            const Chord& c = Progression[bar];
            int third = c.minor ? 3 : 4;
            for (int interval : {12, 12 + third, 19})
                AddTone(out, bar * 4 * beat, 4 * beat, MidiToHz(static_cast<float>(c.root + interval)), 0.045f, 0.6f,
                        8.0f, 0.8f, pad, 2);
        }

        // Bass: the root on beats one and three, round and low.
        const float bass[] = {1.0f, 0.3f};
        for (int bar = 0; bar < Bars; ++bar) {
            const Chord& c = Progression[bar];
            AddTone(out, bar * 4 * beat, 1.8f * beat, MidiToHz(static_cast<float>(c.root - 12)), 0.16f, 0.02f, 1.5f,
                    0.2f, bass, 2);
            int other = (bar % 2 == 0) ? c.root - 5 : c.root - 12;  // the fifth below, or the root again
            AddTone(out, (bar * 4 + 2) * beat, 1.8f * beat, MidiToHz(static_cast<float>(other)), 0.13f, 0.02f, 1.5f,
                    0.2f, bass, 2);
        }

        // A gentle echo, run twice round the loop so its tail is steady at the seam.
        const size_t n = out.size();
        const size_t delay = Samples(beat * 0.75f);
        std::vector<float> echo(n, 0);
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < n; ++i) echo[i] = 0.28f * (out[(i + n - delay) % n] + echo[(i + n - delay) % n]);
        OnePole soft(4500);
        // Prime the filter with the loop's end so the start joins smoothly.
        for (size_t i = n - Samples(0.05f); i < n; ++i) soft.Low(out[i] + echo[i]);
        std::vector<float> mixed(n);
        for (size_t i = 0; i < n; ++i) mixed[i] = soft.Low(out[i] + echo[i]);
        return ToClip("synth/music", mixed, 0.6f);
    }();
    return clip;
}
