#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "game/LaddersData.h"
#include "game/SnakesData.h"

// The spoken line of each snake and ladder. Lines are WAVE files made when
// the game is built, named after the entry ("snake-16-6.wav",
// "ladder-3-22.wav") in a "voice" folder of the assets: first under the
// folder named by the environment variable SNAKES_ASSETS_DIR, then under the
// build's own assets folder. An entry with no usable file gets a wordless
// made-up line, so the lists always match the tables one to one.
class VoiceLines {
public:
    static std::vector<engine::AudioClipPtr> ForSnakes(const std::vector<SnakesData>& snakes);
    static std::vector<engine::AudioClipPtr> ForLadders(const std::vector<LaddersData>& ladders);

    static std::string FileName(bool snake, int origin, int destination);
    // The folders searched, in order.
    static std::vector<std::string> SearchFolders();
    // Searches these folders instead (an empty list: none, so every line is
    // the made-up one); nullopt goes back to the folders named above.
    static void SetFolders(std::optional<std::vector<std::string>> folders);
    // The spoken clip of one entry, or null when none is found.
    static engine::AudioClipPtr FindSpoken(bool snake, int origin, int destination);
};
