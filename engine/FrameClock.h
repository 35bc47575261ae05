#pragma once

namespace engine {

// The game time a real-time frame loop hands to Engine::Tick: the time since
// the previous frame, never more than LongestStep. A loop that stalled (a
// hidden browser tab, a dragged window, a debugger) takes one short step and
// goes on where it stopped: it neither runs the missed time in one leap
// (tokens across the board, timers run out) nor replays it as a burst of
// frames.
class FrameClock {
public:
    static constexpr double LongestStep = 0.1;

    // The step of the frame that starts at `nowSeconds` on a monotonic
    // clock: 0 for the first frame, and for a clock that went backwards.
    double Next(double nowSeconds) {
        double step = started ? nowSeconds - last : 0;
        started = true;
        last = nowSeconds;
        if (step < 0) return 0;
        return step > LongestStep ? LongestStep : step;
    }

private:
    double last = 0;
    bool started = false;
};

}  // namespace engine
