#include "effects/VoiceLines.h"

#include <cstdlib>
#include <map>
#include <tuple>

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

namespace {

// What a search found for one line, with the folder the environment named then.
struct LineKey {
    std::string assetsDir;
    bool snake;
    int origin;
    int destination;
    bool operator<(const LineKey& o) const {
        return std::tie(snake, origin, destination, assetsDir) < std::tie(o.snake, o.origin, o.destination, o.assetsDir);
    }
};

engine::AudioClipPtr Search(bool snake, int origin, int destination) {
    // Each file is read once per run, found or not.
    static std::map<std::string, engine::AudioClipPtr> cache;
    std::string file = VoiceLines::FileName(snake, origin, destination);
    for (const std::string& folder : VoiceLines::SearchFolders()) {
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

}  // namespace

engine::AudioClipPtr VoiceLines::FindSpoken(bool snake, int origin, int destination) {
    // Every match scene asks for the same lines again: the answer for a line
    // is kept, since the files behind it are only ever read once anyway.
    static std::map<LineKey, engine::AudioClipPtr> answers;
    const char* env = std::getenv("SNAKES_ASSETS_DIR");
    LineKey key{env ? env : "", snake, origin, destination};
    auto it = answers.find(key);
    if (it != answers.end()) return it->second;
    engine::AudioClipPtr clip = Search(snake, origin, destination);
    answers.emplace(std::move(key), clip);
    return clip;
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
