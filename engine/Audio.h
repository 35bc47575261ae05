#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Math.h"

namespace engine {

// Where sound goes: a device on desktop, WebAudio in the browser, nothing in
// tests. Voices are numbered by the engine; the output mixes them.
class IAudioOut {
public:
    virtual ~IAudioOut() = default;
    virtual void Play(int voice, const AudioClipPtr& clip, float volume, bool loop) = 0;
    virtual void Stop(int voice) = 0;
    virtual void SetVolume(int voice, float volume) = 0;
};

// The engine's sound service. Headless it only records what was asked and
// when, which is what tests read.
class Audio {
public:
    struct Played {
        std::string clip;
        double time;  // game time of the request
        Vec3 point;
        bool loop;
    };

    explicit Audio(const double& gameTime) : gameTime(gameTime) {}

    void SetOutput(std::unique_ptr<IAudioOut> out) { output = std::move(out); }
    IAudioOut* Output() const { return output.get(); }
    // Where the listener stands; sounds played at a point are heard from there.
    Vec3 listener;

    // A one-shot sound at a point, on a voice that ends with the clip.
    void PlayClipAtPoint(const AudioClipPtr& clip, Vec3 point, float volume = 1);
    // A voice that plays until stopped (music, loops); returns its number.
    int StartVoice(const AudioClipPtr& clip, float volume, bool loop);
    void StopVoice(int voice);
    void SetVoiceVolume(int voice, float volume);
    bool IsVoicePlaying(int voice) const;
    int PlayingVoiceCount() const { return static_cast<int>(playing.size()); }

    // The most recent requests, oldest first (bounded).
    const std::deque<Played>& History() const { return history; }
    void ClearHistory() { history.clear(); }

private:
    void Record(const AudioClipPtr& clip, Vec3 point, bool loop);

    const double& gameTime;
    std::unique_ptr<IAudioOut> output;
    std::deque<Played> history;
    std::vector<int> playing;
    int nextVoice = 1;
};

}  // namespace engine
