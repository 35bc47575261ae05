#pragma once
#include "engine/AudioClip.h"

// The background music: a calm 48-second loop at 80 beats a minute, made in
// code. Sixteen bars in four phrases (a theme, the theme varied, a bridge, a
// return that resolves home) over soft pads and a round bass, in a major
// pentatonic melody with rests to breathe; note tails wrap round to the
// start, so the loop has no seam.
class MusicComposer {
public:
    static constexpr float BeatsPerMinute = 80;
    static constexpr int Bars = 16;
    static constexpr int BeatsPerBar = 4;
    static float LoopSeconds() { return Bars * BeatsPerBar * 60.0f / BeatsPerMinute; }

    // Made once per run and shared.
    static engine::AudioClipPtr Loop();
};
