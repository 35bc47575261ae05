#pragma once
#include "engine/AudioClip.h"
#include "engine/Component.h"

namespace engine {

// A sound source on an object; switching the component on or off starts or
// stops it (the music object is switched this way).
class AudioSource : public Component {
public:
    AudioClipPtr clip;
    bool loop = true;
    bool playOnEnable = true;
    float volume = 1;

    void Play();
    void Stop();
    bool IsPlaying() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { Stop(); }

private:
    int voice = 0;
};

}  // namespace engine
