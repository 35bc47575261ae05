/*
 * Turns the bytes of a RIFF/WAVE file into a mono 16-bit clip. Load reads the file into memory and
 * hands it to Parse, which walks the chunks, checks the format and then decodes and mixes the
 * frames. A refusal inside Parse goes through Fail, which gives null and a reason that Load logs
 * with the path.
 */
#include "effects/WavFile.h"

#include <cstdio>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Log.h"

namespace {

uint32_t U32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t U16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Expands one u-law byte, which is stored inverted, to a linear sample. 0xFF becomes 0: exponent
// and mantissa are 0, so the bias 0x84 is added and taken off again. 0x00 becomes -32124: (120 +
// 132) << 7 is 32256, less 132, with the sign bit set.
int16_t FromULaw(unsigned char u) {
    u = static_cast<unsigned char>(~u);
    int sign = u & 0x80;
    int exponent = (u >> 4) & 0x07;
    int mantissa = u & 0x0f;
    int magnitude = ((mantissa << 3) + 0x84) << exponent;
    magnitude -= 0x84;
    return static_cast<int16_t>(sign ? -magnitude : magnitude);
}

engine::AudioClipPtr Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return nullptr;
}

}  // namespace

engine::AudioClipPtr WavFile::Parse(std::string_view b, std::string name, std::string* error) {
    if (b.size() > MaxBytes) return Fail(error, "file too large");
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return Fail(error, "not a WAVE file");
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::string_view data;
    bool haveFormat = false, haveData = false;
    size_t at = 12;
    // Chunks may come in any order and unknown ones are stepped over; if an id repeats, the last
    // one counts. The condition guarantees the 8 header bytes that are read next.
    while (at + 8 <= b.size()) {
        std::string_view id = b.substr(at, 4);
        uint32_t size = U32(b, at + 4);
        size_t body = at + 8;
        // Streaming writers leave the size open; take what the file holds.
        size_t available = b.size() - body;
        size_t length = size > available ? available : size;
        if (id == "fmt ") {
            if (length < 16) return Fail(error, "format chunk too short");
            format = U16(b, body);
            channels = U16(b, body + 2);
            rate = U32(b, body + 4);
            bits = U16(b, body + 14);
            // The extensible format keeps the real format code in the first two bytes of its
            // sub-format field, at offset 24, hence the need for 26 bytes. A shorter chunk keeps
            // 0xFFFE and is refused below.
            if (format == 0xFFFE && length >= 26) format = U16(b, body + 24);
            haveFormat = true;
        } else if (id == "data") {
            data = b.substr(body, length);
            haveData = true;
        }
        // Chunks are padded to an even length, and the pad byte is not counted in the size: a
        // chunk of 5 bytes moves on by 6.
        at = body + length + (length & 1);
    }
    if (!haveFormat) return Fail(error, "no format chunk");
    if (!haveData) return Fail(error, "no data chunk");
    if (channels < 1 || channels > 2) return Fail(error, "unsupported channel count");
    if (rate < 4000 || rate > 96000) return Fail(error, "unsupported sample rate");
    int bytesPerSample;
    if (format == 1 && bits == 16)
        bytesPerSample = 2;
    else if ((format == 1 && bits == 8) || (format == 7 && bits == 8))
        bytesPerSample = 1;
    else
        return Fail(error, "unsupported sample encoding");

    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = std::move(name);
    clip->sampleRate = static_cast<int>(rate);
    size_t frame = static_cast<size_t>(bytesPerSample) * channels;
    // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame,
    // give 2 frames.
    size_t frames = data.size() / frame;
    clip->samples.reserve(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) {
            size_t p = f * frame + static_cast<size_t>(c) * bytesPerSample;
            if (bytesPerSample == 2)
                sum += static_cast<int16_t>(U16(data, p));
            else if (format == 7)
                sum += FromULaw(static_cast<unsigned char>(data[p]));
            else
                sum += (static_cast<unsigned char>(data[p]) - 128) * 256;
        }
        // The average of one or two 16-bit values fits 16 bits again, so the cast loses nothing.
        clip->samples.push_back(static_cast<int16_t>(sum / channels));
    }
    if (clip->samples.empty()) return Fail(error, "no samples");
    return clip;
}

engine::AudioClipPtr WavFile::Load(const std::string& path, std::string name) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return nullptr;
    std::string bytes;
    char buffer[16384];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
        bytes.append(buffer, n);
        // One block past the limit is enough for Parse to refuse the file by its size, so a huge
        // file is never read whole.
        if (bytes.size() > MaxBytes) break;
    }
    std::string error;
    auto clip = Parse(bytes, std::move(name), &error);
    if (!clip) engine::Log::Warning("WavFile: '", engine::Log::Escape(path), "' cannot be used: ", error);
    return clip;
}
