#include "effects/VoiceLines.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "effects/SoundSynth.h"
#include "effects/WavFile.h"

std::string VoiceLines::FileName(bool snake, int origin, int destination) {
    return std::string(snake ? "snake-" : "ladder-") + std::to_string(origin) + "-" + std::to_string(destination) +
           ".wav";
}

namespace {
std::optional<std::vector<std::string>> chosenFolders;
}  // namespace

void VoiceLines::SetFolders(std::optional<std::vector<std::string>> folders) { chosenFolders = std::move(folders); }

std::vector<std::string> VoiceLines::SearchFolders() {
    if (chosenFolders) return *chosenFolders;
    std::vector<std::string> folders;
    if (const char* env = std::getenv("SNAKES_ASSETS_DIR"); env && *env) folders.push_back(std::string(env) + "/voice");
#ifdef SNAKES_BUILD_ASSETS_DIR
    folders.push_back(std::string(SNAKES_BUILD_ASSETS_DIR) + "/voice");
#endif
    return folders;
}

namespace {

// What a search found for one line, with the folders searched then.
struct LineKey {
    std::string folders;
    bool snake;
    int origin;
    int destination;
    bool operator<(const LineKey& o) const {
        return std::tie(snake, origin, destination, folders) < std::tie(o.snake, o.origin, o.destination, o.folders);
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
    // Engines on several threads may ask at once: the answers and the file
    // cache behind them are shared, so one lock covers both.
    static std::mutex guard;
    static std::map<LineKey, engine::AudioClipPtr> answers;
    std::lock_guard<std::mutex> lock(guard);
    std::string folders;
    for (const std::string& f : SearchFolders()) folders += f + '\n';
    LineKey key{std::move(folders), snake, origin, destination};
    auto it = answers.find(key);
    if (it != answers.end()) return it->second;
    engine::AudioClipPtr clip = Search(snake, origin, destination);
    answers.emplace(std::move(key), clip);
    return clip;
}

namespace {

engine::AudioClipPtr LineFor(bool snake, int origin, int destination, int index) {
#ifdef __EMSCRIPTEN__
    // The page does not carry the spoken lines (they would weigh more than
    // the game): each names its file beside the page, which the sound output
    // fetches the first time it plays, with the made-up line as stand-in.
    static std::map<std::tuple<bool, int, int, int>, engine::AudioClipPtr> lazy;
    auto& clip = lazy[{snake, origin, destination, index}];
    if (!clip) {
        auto line = std::make_shared<engine::AudioClip>(*SoundSynth::FallbackVoice(snake, index));
        line->source = "voice/" + VoiceLines::FileName(snake, origin, destination);
        line->name = line->source;
        clip = line;
    }
    return clip;
#else
    auto clip = VoiceLines::FindSpoken(snake, origin, destination);
    return clip ? clip : SoundSynth::FallbackVoice(snake, index);
#endif
}

}  // namespace

std::vector<engine::AudioClipPtr> VoiceLines::ForSnakes(const std::vector<SnakesData>& snakes) {
    std::vector<engine::AudioClipPtr> lines;
    for (size_t i = 0; i < snakes.size(); ++i)
        lines.push_back(LineFor(true, snakes[i].origin, snakes[i].destination, static_cast<int>(i)));
    return lines;
}

std::vector<engine::AudioClipPtr> VoiceLines::ForLadders(const std::vector<LaddersData>& ladders) {
    std::vector<engine::AudioClipPtr> lines;
    for (size_t i = 0; i < ladders.size(); ++i)
        lines.push_back(LineFor(false, ladders[i].origin, ladders[i].destination, static_cast<int>(i)));
    return lines;
}
