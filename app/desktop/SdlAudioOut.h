#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/Audio.h"

namespace desktop {

// Plays the engine's voices through an SDL audio device, mixed in SDL's
// audio thread. Each clip is resampled to the device's rate as it plays.
// Without a usable device (no sound card, a server with no audio) Open
// fails and the game carries on silently.
class SdlAudioOut : public engine::IAudioOut {
public:
    SdlAudioOut() = default;
    ~SdlAudioOut() override;
    SdlAudioOut(const SdlAudioOut&) = delete;
    SdlAudioOut& operator=(const SdlAudioOut&) = delete;

    // Opens the default device; on failure says why in error.
    bool Open(std::string& error);
    bool IsOpen() const { return device != 0; }
    int SampleRate() const { return rate; }

    void Play(int voice, const engine::AudioClipPtr& clip, float volume, bool loop) override;
    void Stop(int voice) override;
    void SetVolume(int voice, float volume) override;

    int ActiveVoices();
    // Mixes frames of interleaved stereo floats; what the device thread calls.
    void Mix(float* out, int frames);

private:
    struct Voice {
        engine::AudioClipPtr clip;
        double position = 0;  // in clip samples
        double step = 1;      // clip samples per device frame
        float volume = 1;
        bool loop = false;
        int fadeOut = -1;     // frames left of a short fade before stopping
    };
    static void Callback(void* self, uint8_t* stream, int bytes);

    uint32_t device = 0;
    int rate = 44100;
    std::mutex mutex;
    std::map<int, Voice> voices;
};

}  // namespace desktop
