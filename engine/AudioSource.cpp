/*
 * Holds at most one voice of the audio service, with 0 for none. Play stops the old voice before
 * starting another, so restarting never leaves two sounding.
 */
#include "engine/AudioSource.h"

#include "engine/Audio.h"
#include "engine/Engine.h"

namespace engine {

void AudioSource::Play() {
    Stop();
    voice = GetEngine().GetAudio().StartVoice(clip, volume, loop);
}

void AudioSource::Stop() {
    if (voice == 0) return;
    GetEngine().GetAudio().StopVoice(voice);
    voice = 0;
}

bool AudioSource::IsPlaying() const { return voice != 0 && GetEngine().GetAudio().IsVoicePlaying(voice); }

void AudioSource::OnEnable() {
    if (playOnEnable) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
