/*
 * Connects engine voices to browser sounds through integer ids. Play starts a clip without a
 * source at once; one with a source waits until Fetched arrives with its token, and then the
 * voices still waiting are started. The voiceWaits map decides which those are: Play and Stop
 * erase a voice's entry, which cancels its older request while the fetch itself runs on. Play does
 * nothing until Open has succeeded.
 */
#include "app/web/WebAudioOut.h"

#include <algorithm>

#include "app/web/WebBridge.h"
#include "engine/Log.h"

namespace web {

WebAudioOut::WebAudioOut(Decoder d) : decoder(std::move(d)) {}

WebAudioOut::~WebAudioOut() {
    for (auto& [clip, b] : buffers) web_audio_forget(b.id);
}

bool WebAudioOut::Open() {
    open = web_audio_init() != 0;
    return open;
}

int WebAudioOut::BufferFor(const engine::AudioClipPtr& clip) {
    auto it = buffers.find(clip.get());
    // The same address may hold a newer clip once the old one is gone.
    if (it != buffers.end() && !it->second.clip.expired()) return it->second.id;
    if (it != buffers.end()) {
        web_audio_forget(it->second.id);
        buffers.erase(it);
    }
    // Clips come and go with scenes; forget the buffers of the ones gone.
    for (auto b = buffers.begin(); b != buffers.end();) {
        if (b->second.clip.expired()) {
            web_audio_forget(b->second.id);
            b = buffers.erase(b);
        } else {
            ++b;
        }
    }
    // 0 means there is nothing to play, and Start then skips the clip; real ids begin at 1.
    if (clip->samples.empty() || clip->sampleRate <= 0) return 0;
    int id = nextBuffer++;
    web_audio_buffer(id, clip->samples.data(), static_cast<int>(clip->samples.size()), clip->sampleRate);
    buffers[clip.get()] = {clip, id};
    return id;
}

void WebAudioOut::Start(int voice, const engine::AudioClipPtr& clip, float volume, bool loop) {
    if (!clip) return;
    if (int id = BufferFor(clip)) web_audio_play(voice, id, volume, loop ? 1 : 0);
}

void WebAudioOut::Play(int voice, const engine::AudioClipPtr& clip, float volume, bool loop) {
    if (!open || !clip) return;
    voiceWaits.erase(voice);
    if (clip->source.empty()) {
        Start(voice, clip, volume, loop);
        return;
    }
    // The first request for a name creates its entry in the Loading state. Ready and Failed are
    // final, so a file is fetched at most once, even after a failure.
    Source& s = sources[clip->source];
    switch (s.state) {
        case Source::State::Ready: Start(voice, s.loaded, volume, loop); return;
        case Source::State::Failed: Start(voice, clip, volume, loop); return;
        case Source::State::Loading: break;
    }
    s.standIn = clip;
    s.waiting.push_back({voice, volume, loop, web_now() / 1000});
    voiceWaits[voice] = clip->source;
    // A token of 0 means no fetch has begun; later requests only join the waiting list.
    if (s.token == 0) {
        s.token = nextToken++;
        tokens[s.token] = clip->source;
        ++fetches;
        web_fetch_get(s.token, clip->source.c_str());
    }
}

void WebAudioOut::Fetched(int token, int status, const std::string& bytes) {
    auto t = tokens.find(token);
    if (t == tokens.end()) return;
    std::string name = t->second;
    tokens.erase(t);
    Source& s = sources[name];
    if (status == 200) s.loaded = decoder ? decoder(bytes, name) : nullptr;
    if (s.loaded) {
        s.state = Source::State::Ready;
    } else {
        s.state = Source::State::Failed;
        engine::Log::Warning("Sound: ", name, status ? " could not be used (HTTP " + std::to_string(status) + ")"
                                                     : std::string(" could not be fetched"));
    }
    double now = web_now() / 1000;
    // A line asked for at 10.0 s that arrives at 11.6 s is 1.6 s old, over the 1.5 s limit, so it
    // stays silent. Its clip is kept all the same, and the next Play starts it at once.
    for (const Pending& p : s.waiting) {
        auto w = voiceWaits.find(p.voice);
        if (w == voiceWaits.end() || w->second != name) continue;  // stopped or replaced meanwhile
        voiceWaits.erase(w);
        if (now - p.askedAt > LateSeconds) continue;
        Start(p.voice, s.loaded ? s.loaded : s.standIn, p.volume, p.loop);
    }
    s.waiting.clear();
    s.standIn.reset();
}

void WebAudioOut::Stop(int voice) {
    voiceWaits.erase(voice);
    if (open) web_audio_stop(voice);
}

void WebAudioOut::SetVolume(int voice, float volume) {
    if (open) web_audio_volume(voice, volume);
}

}  // namespace web
