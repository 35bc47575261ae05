#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

enum class Key { Escape, Return, Space, Tab, Backspace, Delete, Left, Right, Up, Down, Home, End, Paste, SelectAll, Count };

// What the player did, as the backend reports it. Events queued between
// frames become this frame's state when the frame begins. Pointer positions
// are in the UI's logical units (origin at the screen centre, y up).
class Input {
public:
    struct Tap {
        Vec2 position;
    };

    // --- backend side --------------------------------------------------
    void PushKeyDown(Key key);
    void PushKeyUp(Key key);
    void PushTap(Vec2 uiPosition);
    void PushText(std::string utf8);

    // --- frame side ------------------------------------------------------
    // Most frames bring nothing and follow a frame that brought nothing.
    void BeginFrame() {
        if (frameHasEvents || queued) TakeQueued();
    }
    // Anything at all arrived for this frame (keys, taps, text).
    bool HasFrameEvents() const { return frameHasEvents; }
    // The key went down during this frame.
    bool GetKeyDown(Key key) const { return down[static_cast<int>(key)]; }
    bool GetKey(Key key) const { return held[static_cast<int>(key)]; }
    const std::vector<Tap>& Taps() const { return frameTaps; }
    const std::vector<std::string>& Texts() const { return frameTexts; }
    const std::vector<Key>& KeysDown() const { return frameKeys; }

    // --- clipboard ---------------------------------------------------------
    // Text the game copies for the player goes to the backend's writer (the
    // system clipboard); headless it is only kept, and tests read it back.
    void SetClipboardText(std::string text) {
        clipboard = std::move(text);
        if (clipboardWriter) clipboardWriter(clipboard);
    }
    const std::string& ClipboardText() const { return clipboard; }
    std::function<void(const std::string&)> clipboardWriter;

private:
    std::string clipboard;
    bool down[static_cast<int>(Key::Count)] = {};
    bool held[static_cast<int>(Key::Count)] = {};
    std::vector<Key> queuedDown, queuedUp, frameKeys;
    std::vector<Tap> queuedTaps, frameTaps;
    std::vector<std::string> queuedTexts, frameTexts;
    bool frameHasEvents = false;
    bool queued = false;  // something was pushed since the frame began
    void TakeQueued();
};

}  // namespace engine
