#include "effects/VoiceLines.h"

#include <cstdlib>
#include <map>

#include "effects/SoundSynth.h"
#include "effects/WavFile.h"

std::string VoiceLines::FileName(bool snake, int origin, int destination) {
    return std::string(snake ? "snake-" : "ladder-") + std::to_string(origin) + "-" + std::to_string(destination) +
           ".wav";
}

std::vector<std::string> VoiceLines::SearchFolders() {
    std::vector<std::string> folders;
    if (const char* env = std::getenv("SNAKES_ASSETS_DIR"); env && *env) folders.push_back(std::string(env) + "/voice");
#ifdef SNAKES_BUILD_ASSETS_DIR
    folders.push_back(std::string(SNAKES_BUILD_ASSETS_DIR) + "/voice");
#endif
    return folders;
}

engine::AudioClipPtr VoiceLines::FindSpoken(bool snake, int origin, int destination) {
    // Each file is read once per run; a scene that is loaded again reuses it.
    static std::map<std::string, engine::AudioClipPtr> cache;
    std::string file = FileName(snake, origin, destination);
    for (const std::string& folder : SearchFolders()) {
        std::string path = folder + "/" + file;
        auto it = cache.find(path);
        if (it != cache.end()) {
            if (it->second) return it->second;
            continue;
        }
        auto clip = WavFile::Load(path, "voice/" + file);
        cache[path] = clip;
        if (clip) return clip;
    }
    return nullptr;
}

std::vector<engine::AudioClipPtr> VoiceLines::ForSnakes(const std::vector<SnakesData>& snakes) {
    std::vector<engine::AudioClipPtr> lines;
    for (size_t i = 0; i < snakes.size(); ++i) {
        auto clip = FindSpoken(true, snakes[i].origin, snakes[i].destination);
        lines.push_back(clip ? clip : SoundSynth::FallbackVoice(true, static_cast<int>(i)));
    }
    return lines;
}

std::vector<engine::AudioClipPtr> VoiceLines::ForLadders(const std::vector<LaddersData>& ladders) {
    std::vector<engine::AudioClipPtr> lines;
    for (size_t i = 0; i < ladders.size(); ++i) {
        auto clip = FindSpoken(false, ladders[i].origin, ladders[i].destination);
        lines.push_back(clip ? clip : SoundSynth::FallbackVoice(false, static_cast<int>(i)));
    }
    return lines;
}
