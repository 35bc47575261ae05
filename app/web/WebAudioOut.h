#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Audio.h"

namespace web {

// Plays the engine's voices with WebAudio: one buffer per clip (made the
// first time the clip plays and kept while the clip lives), one gain node
// per voice. The browser mixes. A clip that names a source file and brings
// no samples (a voice line) is fetched the first time it is asked for and
// plays as soon as it arrives; a line that cannot be fetched plays the
// clip's own stand-in samples when it has them. Browsers keep sound
// suspended until the first touch, click or key; the script resumes it then.
class WebAudioOut : public engine::IAudioOut {
public:
    // Turns fetched bytes into a clip (null when they are not a sound).
    using Decoder = std::function<engine::AudioClipPtr(const std::string& bytes, const std::string& name)>;

    explicit WebAudioOut(Decoder decoder);
    ~WebAudioOut() override;
    WebAudioOut(const WebAudioOut&) = delete;
    WebAudioOut& operator=(const WebAudioOut&) = delete;

    // False when the browser has no WebAudio; the game then plays silently.
    bool Open();

    void Play(int voice, const engine::AudioClipPtr& clip, float volume, bool loop) override;
    void Stop(int voice) override;
    void SetVolume(int voice, float volume) override;

    // A fetch this output started has finished (status 0: no answer).
    void Fetched(int token, int status, const std::string& bytes);
    // A fetched line plays only if it arrives this soon after it was asked
    // for; later it would no longer match what is on screen.
    static constexpr double LateSeconds = 1.5;
    int FetchesStarted() const { return fetches; }

private:
    struct Buffer {
        std::weak_ptr<const engine::AudioClip> clip;
        int id = 0;
    };
    struct Pending {
        int voice = 0;
        float volume = 1;
        bool loop = false;
        double askedAt = 0;
    };
    struct Source {
        enum class State { Loading, Ready, Failed } state = State::Loading;
        engine::AudioClipPtr loaded;     // what the file held
        engine::AudioClipPtr standIn;    // the asking clip, for its own samples
        std::vector<Pending> waiting;
        int token = 0;
    };
    int BufferFor(const engine::AudioClipPtr& clip);
    void Start(int voice, const engine::AudioClipPtr& clip, float volume, bool loop);

    Decoder decoder;
    bool open = false;
    std::map<const engine::AudioClip*, Buffer> buffers;
    std::map<std::string, Source> sources;
    std::map<int, std::string> tokens;  // fetch token -> source
    std::map<int, std::string> voiceWaits;  // voice -> source it waits for
    int nextBuffer = 1;
    int nextToken = 1;
    int fetches = 0;
};

}  // namespace web
