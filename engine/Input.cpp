#include "engine/Input.h"

namespace engine {

void Input::PushKeyDown(Key key) { queuedDown.push_back(key); }
void Input::PushKeyUp(Key key) { queuedUp.push_back(key); }
void Input::PushTap(Vec2 p) { queuedTaps.push_back({p}); }
void Input::PushText(std::string utf8) { queuedTexts.push_back(std::move(utf8)); }

void Input::BeginFrame() {
    // Most frames bring nothing and follow a frame that brought nothing.
    if (!frameHasEvents && queuedDown.empty() && queuedUp.empty() && queuedTaps.empty() && queuedTexts.empty())
        return;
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
    frameTaps.swap(queuedTaps);
    queuedTaps.clear();
    frameTexts.swap(queuedTexts);
    queuedTexts.clear();
    frameHasEvents = !frameKeys.empty() || !frameTaps.empty() || !frameTexts.empty();
}

}  // namespace engine
