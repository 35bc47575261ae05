/*
 * Numbers voices, records each request to play and passes it to the output if there is one.
 * Started voices are tracked here until StopVoice, whereas one-shot sounds are handed over and
 * forgotten.
 */
#include "engine/Audio.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Audio::Record(const AudioClipPtr& clip, Vec3 point, bool loop) {
    history.push_back({clip ? clip->name : std::string(), gameTime, point, loop});
    if (history.size() > 512) history.pop_front();
}

void Audio::PlayClipAtPoint(const AudioClipPtr& clip, Vec3 point, float volume) {
    Record(clip, point, false);
    if (!clip || !output) return;
    // A gentle fall-off with distance from the listener; at the listener it is full.
    float distance = (point - listener).Length();
    // At distance 0 the gain is the volume itself; at 20 units the divisor is 2, so it is halved.
    float gain = volume / (1.0f + 0.05f * distance);
    output->Play(nextVoice++, clip, gain, false);
}

int Audio::StartVoice(const AudioClipPtr& clip, float volume, bool loop) {
    int voice = nextVoice++;
    Record(clip, listener, loop);
    // The voice counts as playing even without a clip or output, so callers see the same state
    // when headless.
    playing.push_back(voice);
    if (clip && output) output->Play(voice, clip, volume, loop);
    return voice;
}

void Audio::StopVoice(int voice) {
    auto it = std::find(playing.begin(), playing.end(), voice);
    if (it == playing.end()) return;
    playing.erase(it);
    if (output) output->Stop(voice);
}

void Audio::SetVoiceVolume(int voice, float volume) {
    if (output && IsVoicePlaying(voice)) output->SetVolume(voice, volume);
}

bool Audio::IsVoicePlaying(int voice) const {
    return std::find(playing.begin(), playing.end(), voice) != playing.end();
}

}  // namespace engine
