/*
 * Pushes only queue events; TakeQueued turns the queues into one frame's state, and a frame with
 * key presses, taps or text makes BeginFrame call it again next time, so its events last one
 * frame.
 */
#include "engine/Input.h"

namespace engine {

void Input::PushKeyDown(Key key) {
    queuedDown.push_back(key);
    queued = true;
}
void Input::PushKeyUp(Key key) {
    queuedUp.push_back(key);
    queued = true;
}
void Input::PushTap(Vec2 p) {
    queuedTaps.push_back({p});
    queued = true;
}
void Input::PushText(std::string utf8) {
    queuedTexts.push_back(std::move(utf8));
    queued = true;
}

void Input::TakeQueued() {
    queued = false;
    for (auto& d : down) d = false;
    frameKeys.clear();
    for (Key k : queuedDown) {
        down[static_cast<int>(k)] = true;
        held[static_cast<int>(k)] = true;
        frameKeys.push_back(k);
    }
    for (Key k : queuedUp) held[static_cast<int>(k)] = false;
    queuedDown.clear();
    queuedUp.clear();
    // The swap hands last frame's buffer to the queue, which reuses its capacity.
    frameTaps.swap(queuedTaps);
    queuedTaps.clear();
    frameTexts.swap(queuedTexts);
    queuedTexts.clear();
    frameHasEvents = !frameKeys.empty() || !frameTaps.empty() || !frameTexts.empty();
}

}  // namespace engine
