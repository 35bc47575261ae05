/*
 * Mixes numbered voices into the stereo float stream of an SDL device. Open picks a driver, opens
 * the device and starts it, after which SDL calls Callback from its own thread and that calls Mix.
 * The game's thread adds, fades and adjusts voices in the shared map, and the mutex keeps those
 * changes apart from the mixing. Open comes before Play, because a voice's step is worked out from
 * the device's rate when it starts.
 */
#include "app/desktop/SdlAudioOut.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace desktop {

namespace {
// A stop fades over a few milliseconds so it never clicks.
constexpr int FadeFrames = 256;
// One voice at volume 1 peaks at 0.8, just where the limiter in Mix begins, so it passes unbent.
constexpr float MasterVolume = 0.8f;
}  // namespace

namespace {

// Sound servers first; ALSA last, as without a sound card it fills the
// terminal with complaints before failing. A driver asked for by name
// (SDL_AUDIODRIVER, e.g. dummy or disk) is used as it is.
bool InitDriver(std::string& error) {
    if (std::getenv("SDL_AUDIODRIVER")) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
        error = SDL_GetError();
        return false;
    }
    for (const char* name : {"pipewire", "pulseaudio", "alsa"}) {
        if (std::string(name) == "alsa" && !std::ifstream("/proc/asound/cards").good()) continue;
        if (std::string(name) == "alsa") {
            std::ifstream cards("/proc/asound/cards");
            std::string first;
            std::getline(cards, first);
            // The file can exist and still list no cards, so its first line is read too.
            if (first.find("no soundcards") != std::string::npos) continue;
        }
        // A trial start by name. SDL_InitSubSystem takes no driver name, so on success the trial
        // is closed and the hint makes the real start choose the same driver.
        if (SDL_AudioInit(name) == 0) {
            SDL_AudioQuit();
            SDL_SetHint(SDL_HINT_AUDIODRIVER, name);
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
        }
    }
    error = "no sound device";
    return false;
}

}  // namespace

SdlAudioOut::~SdlAudioOut() {
    // Closing ends the callbacks, which use this object, before its voices and mutex are
    // destroyed.
    if (device) SDL_CloseAudioDevice(device);
}

bool SdlAudioOut::Open(std::string& error) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && !InitDriver(error)) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOut::Callback;
    want.userdata = this;
    // The frequency alone may differ from the request; SDL converts the rest, so Mix can count on
    // stereo floats.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device) {
        error = SDL_GetError();
        return false;
    }
    rate = have.freq;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void SdlAudioOut::Play(int voice, const engine::AudioClipPtr& clip, float volume, bool loop) {
    if (!clip || clip->samples.empty() || clip->sampleRate <= 0) return;
    Voice v;
    v.clip = clip;
    // A 22050 Hz clip on a 44100 Hz device steps 0.5 samples per frame.
    v.step = static_cast<double>(clip->sampleRate) / rate;
    v.volume = std::clamp(volume, 0.0f, 4.0f);
    v.loop = loop;
    std::lock_guard<std::mutex> lock(mutex);
    // A voice already playing under this number is replaced at once, without a fade.
    voices[voice] = std::move(v);
}

void SdlAudioOut::Stop(int voice) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(voice);
    // A second Stop leaves a running fade alone instead of starting it over.
    if (it != voices.end() && it->second.fadeOut < 0) it->second.fadeOut = FadeFrames;
}

void SdlAudioOut::SetVolume(int voice, float volume) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(voice);
    if (it != voices.end()) it->second.volume = std::clamp(volume, 0.0f, 4.0f);
}

int SdlAudioOut::ActiveVoices() {
    std::lock_guard<std::mutex> lock(mutex);
    // Fading voices still count until Mix removes them.
    return static_cast<int>(voices.size());
}

void SdlAudioOut::Callback(void* self, uint8_t* stream, int bytes) {
    // A stereo frame is 8 bytes, so 8192 bytes make 1024 frames.
    static_cast<SdlAudioOut*>(self)->Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float) * 2));
}

void SdlAudioOut::Mix(float* out, int frames) {
    std::memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = voices.begin(); it != voices.end();) {
        Voice& v = it->second;
        const auto& samples = v.clip->samples;
        const double length = static_cast<double>(samples.size());
        bool finished = false;
        for (int i = 0; i < frames; ++i) {
            if (v.position >= length) {
                if (!v.loop) {
                    finished = true;
                    break;
                }
                // Keeps the overshoot so the loop holds its pace: position 100.5 in a clip of 100
                // samples goes on at 0.5.
                v.position = std::fmod(v.position, length);
            }
            // Linear interpolation between neighbouring samples.
            size_t index = static_cast<size_t>(v.position);
            double frac = v.position - static_cast<double>(index);
            // The last sample has no right neighbour: a loop blends into its first sample, other
            // clips hold the last.
            size_t nextIndex = index + 1 < samples.size() ? index + 1 : (v.loop ? 0 : index);
            float s = static_cast<float>((samples[index] * (1 - frac) + samples[nextIndex] * frac) / 32768.0);
            float gain = v.volume * MasterVolume;
            if (v.fadeOut >= 0) {
                // With 128 frames left the gain is halved. The voice is dropped when the count
                // reaches 0.
                gain *= static_cast<float>(v.fadeOut) / FadeFrames;
                if (--v.fadeOut <= 0) {
                    finished = true;
                    break;
                }
            }
            out[2 * i] += s * gain;
            out[2 * i + 1] += s * gain;
            v.position += v.step;
        }
        it = finished ? voices.erase(it) : std::next(it);
    }
    // A gentle limiter: loud overlaps bend instead of cracking.
    for (int i = 0; i < frames * 2; ++i) {
        float x = out[i], ax = std::fabs(x);
        // Meets the straight part at 0.8 and stays within 1: an input of 1.0 gives about 0.95.
        if (ax > 0.8f) out[i] = std::copysign(0.8f + 0.2f * std::tanh((ax - 0.8f) / 0.2f), x);
    }
}

}  // namespace desktop
