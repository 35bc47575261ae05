#pragma once
#include "engine/AudioClip.h"

// The match's sound effects, made in code (16-bit mono, 22050 Hz). Each clip
// is made once per run and shared.
class SoundSynth {
public:
    // A die tumbling in a cup and settling (about 1.8 s).
    static engine::AudioClipPtr DiceRattle();
    // A snake's hiss (about 1 s).
    static engine::AudioClipPtr SnakeHiss();
    // A bright rising run of plucked notes (about 0.9 s).
    static engine::AudioClipPtr LadderUp();
    // A soft falling run, as the ladder settles back (about 0.7 s).
    static engine::AudioClipPtr LadderDown();
    // A small crowd clapping (about 2.2 s).
    static engine::AudioClipPtr Applause();
    // A voiced "oops".
    static engine::AudioClipPtr Oops();
    // A voiced "a-ha!".
    static engine::AudioClipPtr Aha();
    // A short wordless voice line for a board entry that has no spoken one:
    // falling for a snake, rising for a ladder, pitched by index.
    // The same clip for the same entry on every call.
    static engine::AudioClipPtr FallbackVoice(bool snake, int index);

private:
    static engine::AudioClipPtr MakeFallbackVoice(bool snake, int index);
};
