/*
 * Plays keyframed clips by writing their values into the owner's transform, alpha and active flag.
 * Play notes the starting values and shows the first frame, Update then advances the clip time,
 * and both go through Apply, as does Finish. The index current ties them together: -1 means
 * nothing plays, and Apply must not be called then.
 */
#include "engine/Animation.h"

#include "engine/Engine.h"
#include "engine/Keyframes.h"
#include "engine/Log.h"

namespace engine {

float AnimationCurve::Evaluate(float t) const {
    return EvaluateKeyframes(keys, t);
}

float AnimationClip::Length() const {
    float len = 0;
    // A clip lasts as long as its longest track; with no tracks the length is 0.
    for (auto& t : tracks) len = std::max(len, t.curve.Duration());
    return len;
}

void Animation::AddClip(AnimationClip clip) {
    for (auto& c : clips) {
        if (c.name == clip.name) {
            c = std::move(clip);
            // The new clip takes the old one's slot, so current still points at it, but the cached
            // length has to follow. The clip time runs on.
            if (current == static_cast<int>(&c - clips.data())) currentLength = c.Length();
            return;
        }
    }
    clips.push_back(std::move(clip));
}

bool Animation::HasClip(std::string_view name) const {
    for (auto& c : clips)
        if (c.name == name) return true;
    return false;
}

bool Animation::Play(std::string_view name) {
    for (size_t i = 0; i < clips.size(); ++i) {
        if (clips[i].name != name) continue;
        history.push_back({clips[i].name, GetTime().time});
        // Trimming in blocks avoids shifting the list on each call: the 257th entry drops the
        // oldest 128 and leaves 129.
        if (history.size() > 256) history.erase(history.begin(), history.begin() + 128);
        current = static_cast<int>(i);
        currentLength = clips[i].Length();
        clipTime = 0;
        SetWantsUpdate(true);
        // Relative tracks build on these values for the whole run, so they must be taken before
        // the first Apply. A clip that interrupts another starts from wherever that one left the
        // object.
        basePosition = transform->localPosition;
        baseScale = transform->localScale;
        baseRotation = transform->localRotation;
        baseAlpha = gameObject->alpha;
        if (!GetEngine().Watched()) {
            // Nobody sees it play: the clip's end at once (a loop stays at its start).
            Apply(clips[i].loop ? 0 : currentLength);
            if (!clips[i].loop) current = -1;
            SetWantsUpdate(false);
            return true;
        }
        Apply(0);
        return true;
    }
    Log::Warning("Animation.Play: no clip '", name, "' on '", gameObject->Name(), "'");
    return false;
}

bool Animation::Play() {
    if (clips.empty()) {
        Log::Warning("Animation.Play: '", gameObject->Name(), "' has no clips");
        return false;
    }
    return Play(clips.front().name);
}

bool Animation::PlayState(int index) {
    if (index < 0 || index >= static_cast<int>(states.size())) {
        Log::Warning("Animation.PlayState: no state ", index, " on '", gameObject->Name(), "'");
        return false;
    }
    return Play(states[index]);
}

const std::string& Animation::LastPlayed() const {
    static const std::string none;
    return history.empty() ? none : history.back().clip;
}

void Animation::Finish() {
    if (current < 0) return;
    // A looping clip is shown at its end but stays current, and since its clip time is untouched
    // the next Update carries on from where it was.
    Apply(clips[current].Length());
    if (!clips[current].loop) current = -1;
}

void Animation::Update(float deltaTime) {
    if (current < 0) {
        // Nothing plays: out of the frame until Play.
        SetWantsUpdate(false);
        return;
    }
    clipTime += deltaTime;
    const AnimationClip& clip = clips[current];
    const float len = currentLength;
    // The length check matters: with a length of 0 the subtraction below would never end. With a
    // length of 0.5, a time of 0.6 wraps to 0.1.
    if (clip.loop && len > 0) {
        while (clipTime > len) clipTime -= len;
        Apply(clipTime);
        return;
    }
    // The time may lie past the end here; curves hold their last value, so the clip still lands
    // exactly on its final pose.
    Apply(clipTime);
    if (clipTime >= len) current = -1;
}

void Animation::Apply(float t) {
    const AnimationClip& clip = clips[current];
    for (auto& track : clip.tracks) {
        float v = track.curve.Evaluate(t);
        switch (track.property) {
            case AnimationClip::Property::PositionX:
                transform->localPosition.x = track.relative ? basePosition.x + v : v;
                break;
            case AnimationClip::Property::PositionY:
                transform->localPosition.y = track.relative ? basePosition.y + v : v;
                break;
            case AnimationClip::Property::ScaleX:
                // Relative scale and alpha multiply instead of adding: a base of 2 and a key of
                // 1.5 give 3, and a key of 1 leaves the base as it was.
                transform->localScale.x = track.relative ? baseScale.x * v : v;
                break;
            case AnimationClip::Property::ScaleY:
                transform->localScale.y = track.relative ? baseScale.y * v : v;
                break;
            case AnimationClip::Property::Rotation:
                transform->localRotation = track.relative ? baseRotation + v : v;
                break;
            case AnimationClip::Property::Alpha:
                gameObject->alpha = track.relative ? baseAlpha * v : v;
                break;
            case AnimationClip::Property::Active:
                // Only switching on happens from inside; an inactive object does not update.
                gameObject->SetActive(v > 0.5f);
                break;
        }
    }
}

}  // namespace engine
