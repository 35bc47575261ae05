/*
 * Synthesises the match's sound effects as float samples and turns them into clips with ToClip.
 * The helpers that add a pluck, knock, clap, syllable or noise burst lengthen the buffer when
 * needed and mix with +=, so overlapping parts sum and may pass 1 until ToClip scales the whole.
 * Noise seeds are fixed or derived from the arguments, which makes a sound repeatable. Clips are
 * made on first request and kept, in function statics or, for the fallback voices, in a map behind
 * a mutex.
 */
#include "effects/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "effects/SynthKit.h"

using namespace synth;

namespace {

// A plucked tone: a sine with a little octave, quick attack, decaying.
void AddPluck(std::vector<float>& out, float start, float hz, float decay, float loudness) {
    size_t begin = Samples(start);
    // Five decay times bring the envelope down to e^-5, about 0.7 %, so the cut at the end leaves
    // hardly a step. A decay of 0.12 s gives a 0.6 s note.
    size_t count = Samples(decay * 5);
    if (out.size() < begin + count) out.resize(begin + count, 0);
    for (size_t i = 0; i < count; ++i) {
        float t = Seconds(i);
        // The 4 ms ramp starts the note from zero, which avoids a click.
        float env = std::min(1.0f, t / 0.004f) * std::exp(-t / decay);
        float tone = std::sin(2 * Pi * hz * t) + 0.3f * std::sin(4 * Pi * hz * t) + 0.1f * std::sin(6 * Pi * hz * t);
        out[begin + i] += tone * env * loudness;
    }
}

// One knock of a die on wood: a click of noise with a short hollow ring.
void AddKnock(std::vector<float>& out, float start, float loudness, Noise& rnd) {
    size_t begin = Samples(start);
    size_t count = Samples(0.06f);
    if (out.size() < begin + count) out.resize(begin + count, 0);
    BandPass click;
    // Filter centre and ring pitch are drawn anew for each knock, so repeated knocks do not sound
    // like one sample replayed.
    click.Tune(rnd.Range(1800, 3600), 3);
    float ring = rnd.Range(700, 1300);
    // The sample noise has its own generator, seeded by one draw from the caller's, so the length
    // of a knock does not shift the caller's later draws.
    Noise n(rnd.Next());
    for (size_t i = 0; i < count; ++i) {
        float t = Seconds(i);
        // The click fades twice as fast as the ring: after 12 ms its envelope is at e^-2 (0.14)
        // while the ring's is at e^-1 (0.37), leaving the hollow tone to finish the knock.
        float noise = click.Process(n.White()) * std::exp(-t / 0.006f) * 2.5f;
        float body = std::sin(2 * Pi * ring * t) * std::exp(-t / 0.012f) * 0.6f;
        out[begin + i] += (noise + body) * loudness;
    }
}

// One hand clap: 50 ms of band-passed noise with a 1 ms attack and a 9 ms decay. The centre
// frequency is drawn per clap, and the broad band keeps it from ringing like a note.
void AddClap(std::vector<float>& out, float start, float loudness, Noise& rnd) {
    size_t begin = Samples(start);
    size_t count = Samples(0.05f);
    if (out.size() < begin + count) out.resize(begin + count, 0);
    BandPass band;
    band.Tune(rnd.Range(900, 2200), 1.4f);
    Noise n(rnd.Next());
    for (size_t i = 0; i < count; ++i) {
        float t = Seconds(i);
        float env = std::min(1.0f, t / 0.001f) * std::exp(-t / 0.009f);
        out[begin + i] += band.Process(n.White()) * env * loudness;
    }
}

// Vowel formants, roughly those of an adult speaker.
constexpr Vowel OO{320, 870, 2250};
constexpr Vowel OH{450, 800, 2600};
constexpr Vowel AH{750, 1150, 2500};
constexpr Vowel EE{300, 2250, 3000};
constexpr Vowel UH{600, 1200, 2500};

}  // namespace

engine::AudioClipPtr SoundSynth::DiceRattle() {
    // A static local is initialised once even if several threads arrive together; later calls
    // return the same pointer. The other clips without arguments rely on this too.
    static const engine::AudioClipPtr clip = [] {
        std::vector<float> out(Samples(1.9f), 0);
        Noise rnd(1234);
        // Quick, uneven knocks while the die tumbles, slowing as it settles.
        float t = 0.01f;
        while (t < 1.45f) {
            float slow = t / 1.45f;
            AddKnock(out, t, rnd.Range(0.5f, 1.0f) * (1 - 0.3f * slow), rnd);
            // The gap grows with the square of progress: 0.035 to 0.09 s at the start, nearly
            // 0.085 to 0.14 s by the end of the loop.
            t += rnd.Range(0.035f, 0.09f) + 0.05f * slow * slow;
        }
        // The loop's knocks start before 1.45 s, so these three come after them as ever softer
        // final bounces. The last ends at 1.78 s, inside the 1.9 s buffer.
        AddKnock(out, 1.52f, 0.7f, rnd);
        AddKnock(out, 1.64f, 0.45f, rnd);
        AddKnock(out, 1.72f, 0.25f, rnd);
        return ToClip("synth/dice", out);
    }();
    return clip;
}

engine::AudioClipPtr SoundSynth::SnakeHiss() {
    static const engine::AudioClipPtr clip = [] {
        size_t count = Samples(1.0f);
        std::vector<float> out(count, 0);
        Noise n(777);
        OnePole high(2500);
        BandPass hiss;
        hiss.Tune(6000, 1.2f);
        for (size_t i = 0; i < count; ++i) {
            float t = Seconds(i);
            // Rises over 80 ms, holds, then falls from 0.65 s to zero at 1 s.
            float env = std::min(1.0f, t / 0.08f) * std::min(1.0f, (1.0f - t) / 0.35f);
            // Loudness swings between 0.6 and 1.0 nine times a second.
            float flutter = 0.8f + 0.2f * std::sin(2 * Pi * 9 * t);
            // One draw feeds both filters, so they shape the same noise.
            float x = n.White();
            out[i] = (hiss.Process(x) * 0.8f + high.High(x) * 0.3f) * env * flutter;
        }
        return ToClip("synth/hiss", out, 0.6f);
    }();
    return clip;
}

engine::AudioClipPtr SoundSynth::LadderUp() {
    static const engine::AudioClipPtr clip = [] {
        std::vector<float> out(Samples(0.95f), 0);
        const float notes[] = {72, 76, 79, 84, 88};  // C E G C E, upwards
        for (int i = 0; i < 5; ++i) AddPluck(out, 0.1f * i, MidiToHz(notes[i]), 0.12f, 0.6f + 0.1f * i);
        // The last note starts at 0.4 s and runs 0.6 s, so AddPluck has grown the buffer to about
        // 1 s. Cutting back to 0.95 s happens where that note's envelope is near 1 %.
        out.resize(Samples(0.95f));
        return ToClip("synth/ladder-up", out, 0.7f);
    }();
    return clip;
}

engine::AudioClipPtr SoundSynth::LadderDown() {
    static const engine::AudioClipPtr clip = [] {
        std::vector<float> out(Samples(0.75f), 0);
        const float notes[] = {84, 79, 76, 72};  // back down, softer
        for (int i = 0; i < 4; ++i) AddPluck(out, 0.09f * i, MidiToHz(notes[i]), 0.1f, 0.7f - 0.1f * i);
        // Same cut as in LadderUp: the last note would run from 0.27 to 0.77 s.
        out.resize(Samples(0.75f));
        return ToClip("synth/ladder-down", out, 0.5f);
    }();
    return clip;
}

engine::AudioClipPtr SoundSynth::Applause() {
    static const engine::AudioClipPtr clip = [] {
        const float length = 2.2f;
        std::vector<float> out(Samples(length + 0.1f), 0);
        Noise rnd(4242);
        // A dozen people, each clapping at their own pace.
        for (int person = 0; person < 12; ++person) {
            float rate = rnd.Range(3.5f, 5.5f);
            float t = rnd.Range(0.0f, 0.2f);
            float loud = rnd.Range(0.5f, 1.0f);
            while (t < length) {
                // The crowd swells over 0.15 s and thins out from 1.3 s on. The loop condition
                // keeps the second factor above zero.
                float env = std::min(1.0f, t / 0.15f) * std::min(1.0f, (length - t) / 0.9f);
                AddClap(out, t, loud * env, rnd);
                // At a rate of 4 claps a second the next one follows after 0.21 to 0.29 s, so the
                // people drift apart.
                t += 1.0f / rate * rnd.Range(0.85f, 1.15f);
            }
        }
        out.resize(Samples(length + 0.1f));
        return ToClip("synth/applause", out, 0.7f);
    }();
    return clip;
}

engine::AudioClipPtr SoundSynth::Oops() {
    static const engine::AudioClipPtr clip = [] {
        std::vector<float> out;
        // "oo" falling, a closure for the "p", then a soft "s".
        AddSyllable(out, {0.0f, 0.24f, 290, 215, OO, OH, 1.0f, 0.03f}, 11);
        // The vowel ends at 0.24 s; the 30 ms of silence before this burst is the closure.
        AddNoiseBurst(out, 0.27f, 0.02f, 1500, 1.0f, 0.5f, 12);
        AddNoiseBurst(out, 0.3f, 0.13f, 6500, 2.0f, 0.35f, 13);
        return ToClip("synth/oops", out, 0.7f);
    }();
    return clip;
}

engine::AudioClipPtr SoundSynth::Aha() {
    static const engine::AudioClipPtr clip = [] {
        std::vector<float> out;
        // "a", a breathy "h", then a brighter, rising "HA!".
        AddSyllable(out, {0.0f, 0.16f, 200, 190, UH, AH, 0.7f, 0.04f}, 21);
        // Overlaps the end of the first syllable by 10 ms and the start of the second by 20 ms,
        // which joins the two.
        AddNoiseBurst(out, 0.15f, 0.07f, 1200, 0.8f, 0.25f, 22);
        AddSyllable(out, {0.2f, 0.32f, 230, 310, AH, AH, 1.0f, 0.05f}, 23);
        return ToClip("synth/aha", out, 0.7f);
    }();
    return clip;
}

engine::AudioClipPtr SoundSynth::FallbackVoice(bool snake, int index) {
    // Every match scene asks again for the lines of its board: each is made once.
    // Engines on several threads may ask at once: the map is shared.
    static std::mutex guard;
    static std::map<std::pair<bool, int>, engine::AudioClipPtr> made;
    // Held while the clip is made as well, so a second thread asking for the same entry waits
    // instead of making it again.
    std::lock_guard<std::mutex> lock(guard);
    // A new key gets a null pointer here, and the reference lets the next line fill that entry in
    // place.
    engine::AudioClipPtr& clip = made[{snake, index}];
    if (!clip) clip = MakeFallbackVoice(snake, index);
    return clip;
}

engine::AudioClipPtr SoundSynth::MakeFallbackVoice(bool snake, int index) {
    // The double remainder keeps negative indexes in range: -1 gives 4, hence 242 Hz. Indexes 0
    // and 5 share 170 Hz but differ in seed.
    float base = 170.0f + 18.0f * static_cast<float>(((index % 5) + 5) % 5);
    std::vector<float> out;
    // Snakes get odd seeds and ladders even ones, so the two kinds differ at the same index.
    auto seed = static_cast<uint32_t>(index * 2 + (snake ? 1 : 2));
    if (snake) {
        // "oh-no": two falling syllables.
        AddSyllable(out, {0.0f, 0.22f, base * 1.25f, base * 1.15f, OH, OH, 1.0f, 0.03f}, seed);
        // At index 0 the first syllable falls from 212.5 to 195.5 Hz and this one from 178.5 to
        // 136 Hz.
        AddSyllable(out, {0.26f, 0.34f, base * 1.05f, base * 0.8f, UH, OH, 0.9f, 0.03f}, seed + 7);
    } else {
        // "yay-ee": two rising syllables.
        AddSyllable(out, {0.0f, 0.2f, base, base * 1.1f, AH, AH, 0.9f, 0.03f}, seed);
        AddSyllable(out, {0.24f, 0.32f, base * 1.2f, base * 1.5f, AH, EE, 1.0f, 0.03f}, seed + 7);
    }
    return ToClip(std::string("synth/voice-") + (snake ? "snake-" : "ladder-") + std::to_string(index), out, 0.7f);
}
