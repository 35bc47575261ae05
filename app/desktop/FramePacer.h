#pragma once
#include <vector>

#include "engine/render/Geometry.h"

namespace desktop {

// How often the window's loop runs: 60 frames a second, or 30 once the
// screen has been calm for a second. Calm means the player touched nothing
// and what changed is small and keeps to one place: a pulse, a glow, a
// blinking caret. Anything that travels (a token, a sliding panel), covers
// more of the picture (a tumbling die, a scroll) or any input brings back
// the full rate on the very next frame. Half the frames of a screen at rest
// are half its cost, and slow animation in place looks the same at 30.
class FramePacer {
public:
    static constexpr double FullRate = 1.0 / 60, CalmRate = 1.0 / 30;
    static constexpr int CalmAfterFrames = 60;
    // At most this share of the picture may change in a calm frame...
    static constexpr double CalmShare = 0.01;
    // ...or nearly all of it, as a slowly drifting background does, if the
    // last such change was at least this many frames before.
    static constexpr double WholeShare = 0.9;
    static constexpr int WholeEveryFrames = 5;

    // After each frame: the rectangles it changed, the picture's area and
    // whether the player did anything since the last frame.
    void Frame(const std::vector<engine::render::PixelRect>& changed, long long pictureArea, bool input);
    // The time the next frame should take.
    double FrameSeconds() const { return calmFrames >= CalmAfterFrames ? CalmRate : FullRate; }
    bool Calm() const { return calmFrames >= CalmAfterFrames; }

private:
    engine::render::PixelRect region;  // where the calm changes keep to
    int calmFrames = 0;
    int framesSinceWhole = 1 << 20;
};

}  // namespace desktop
