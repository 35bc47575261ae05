#pragma once
#include <string>
#include <string_view>

#include "engine/AudioClip.h"

// Reads small RIFF/WAVE files into clips: PCM of 8 or 16 bits and 8-bit
// u-law, mono or stereo (mixed down), any ordinary sample rate. A file that
// is not such a WAVE, is truncated or too large gives null and a reason.
class WavFile {
public:
    static constexpr size_t MaxBytes = 4 * 1024 * 1024;

    static engine::AudioClipPtr Parse(std::string_view bytes, std::string name, std::string* error = nullptr);
    // Null (without a log line) when the file does not exist; a log line names
    // the file when it exists but cannot be used.
    static engine::AudioClipPtr Load(const std::string& path, std::string name);
};
