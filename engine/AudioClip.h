#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Mono 16-bit PCM, made by the game or loaded from a small file.
struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    std::vector<int16_t> samples;
    // A file an output may load the real sound from when the clip is first
    // played (the browser fetches voice lines on first use rather than with
    // the page); samples, if any, stand in until then or if it fails.
    std::string source;
    float Length() const { return sampleRate > 0 ? static_cast<float>(samples.size()) / sampleRate : 0; }
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace engine
