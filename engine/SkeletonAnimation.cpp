/*
 * Plays keyframed animations on a character's tracks and turns them into bone transforms. Setting
 * an animation resolves it by name, rewinds the track and wakes the owning component; each
 * component update then moves the track times and marks the pose stale. The pose itself is built
 * later, when it is asked for: rest values, then each track's timelines, then the parents'
 * transforms. Once no track moves, the component stops asking for updates until the next animation
 * is set.
 */
#include "engine/SkeletonAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Keyframes.h"
#include "engine/Log.h"
#include "engine/Transform.h"

namespace engine {

namespace {
constexpr size_t HistoryLimit = 256;
}

float SkeletonData::Timeline::Evaluate(float t) const {
    return EvaluateKeyframes(keys, t);
}

int SkeletonData::FindBone(std::string_view boneName) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the animations vector, so it holds only while that vector is left
// unchanged. With duplicate names the first wins.
const SkeletonData::Animation* SkeletonData::FindAnimation(std::string_view animationName) const {
    for (auto& a : animations)
        if (a.name == animationName) return &a;
    return nullptr;
}

bool AnimationState::SetAnimation(int track, std::string_view animation, bool loop) {
    if (track < 0) {
        Log::Warning("AnimationState.SetAnimation: no track ", track);
        return false;
    }
    const SkeletonData::Animation* found = data ? data->FindAnimation(animation) : nullptr;
    if (!found) {
        Log::Warning("AnimationState.SetAnimation: no animation '", animation, "' in skeleton '",
                     data ? data->name : std::string(), "'");
        return false;
    }
    // Tracks skipped over get empty entries, which updating and posing pass by: setting track 2
    // first makes three entries. Growth may move the entries, so a pointer from GetCurrent should
    // not be kept across this call.
    if (static_cast<size_t>(track) >= tracks.size()) tracks.resize(track + 1);
    TrackEntry& entry = tracks[track];
    entry.animation = std::string(animation);
    entry.resolved = found;
    entry.loop = loop;
    // Setting the animation that already plays restarts it, and a finished one can complete again.
    entry.time = 0;
    entry.completed = false;
    history.push_back({entry.animation, loop, clock ? *clock : now});
    if (owner) owner->SetWantsUpdate(true);
    // Drops half at once, so the shift is paid rarely: the 257th request removes the oldest 128
    // and leaves 129.
    if (history.size() > HistoryLimit) history.erase(history.begin(), history.begin() + HistoryLimit / 2);
    return true;
}

const AnimationState::TrackEntry* AnimationState::GetCurrent(int track) const {
    if (track < 0 || static_cast<size_t>(track) >= tracks.size()) return nullptr;
    const TrackEntry& entry = tracks[track];
    return entry.animation.empty() ? nullptr : &entry;
}

int AnimationState::AddCompleteListener(CompleteListener listener) {
    int id = nextListener++;
    listeners.emplace_back(id, std::move(listener));
    return id;
}

// Only blanks the function; the entry is erased after a later announcement, so removal during one
// shifts nothing.
void AnimationState::RemoveCompleteListener(int id) {
    for (auto& l : listeners)
        if (l.first == id) l.second = nullptr;
}

bool AnimationState::IsAnimating() const {
    for (const TrackEntry& entry : tracks)
        if (!entry.animation.empty() && (entry.loop || !entry.completed)) return true;
    return false;
}

void AnimationState::Update(float deltaTime, double gameTime) {
    now = gameTime;
    // Completions are collected first and announced after every track has
    // moved, so a listener that sets a new animation is not advanced again.
    std::vector<std::string> completed;
    // A negative time scale counts as 0: tracks hold still and never run backwards.
    float step = deltaTime * (timeScale > 0 ? timeScale : 0);
    for (TrackEntry& entry : tracks) {
        if (entry.animation.empty()) continue;
        const SkeletonData::Animation* anim = entry.resolved;
        if (!anim) continue;
        if (entry.loop) {
            entry.time += step;
            // Without a positive length there is nothing to wrap: such a loop never completes, yet
            // still counts as animating.
            if (anim->duration <= 0) continue;
            // One announcement per frame is enough even after a long jump.
            if (entry.time >= anim->duration) {
                // Keeps the overshoot so the loop stays in step: with duration 2, a time of 2.2
                // becomes 0.2.
                entry.time = std::fmod(entry.time, anim->duration);
                completed.push_back(entry.animation);
            }
        } else if (!entry.completed) {
            // Stops exactly at the end. The entry stays on its track, so the last keys go on
            // shaping the pose.
            entry.time = std::min(entry.time + step, anim->duration);
            if (entry.time >= anim->duration) {
                entry.completed = true;
                completed.push_back(entry.animation);
            }
        }
    }
    if (completed.empty()) return;
    // Listeners are called from a copy, so one may add or remove listeners, itself included,
    // without upsetting the loop; the change counts from the next announcement.
    auto snapshot = listeners;
    for (const std::string& name : completed)
        for (auto& l : snapshot)
            if (l.second) l.second(name);
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [](auto& l) { return !l.second; }),
                    listeners.end());
}

void SkeletonAnimation::SetSkeleton(std::shared_ptr<const SkeletonData> skeleton) {
    data = std::move(skeleton);
    if (!data) {
        state.reset();
        pose.clear();
        return;
    }
    // A new skeleton brings a new state: tracks, listeners and history of the old one are gone,
    // and pointers from GetState no longer hold.
    state = std::make_unique<AnimationState>(data);
    state->SetClock(&GetTime().time);
    state->owner = this;
    poseDirty = true;
}

void SkeletonAnimation::Update(float deltaTime) {
    // A character at rest (most of the board, most of the time) steps out of
    // the frame until an animation is set on it again.
    if (!state || !state->IsAnimating()) {
        // The update that finished the last animation already marked the pose stale, so its final
        // position is still shown.
        SetWantsUpdate(false);
        return;
    }
    state->Update(deltaTime, GetTime().time);
    poseDirty = true;
}

void SkeletonAnimation::ComputePose() {
    poseDirty = false;
    if (!data) return;
    const auto& bones = data->bones;
    struct Local {
        Vec2 position;
        float rotation;
        Vec2 scale;
        float alpha;
    };
    // Starts from the rest pose on each call, so the additions below never pile up from frame to
    // frame.
    std::vector<Local> local(bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        local[i] = {bones[i].position, bones[i].rotation, bones[i].scale, bones[i].alpha};

    if (state) {
        // Tracks apply in index order and combine: a rest x of 10 with tracks giving 2 and 3 ends
        // at 15, while for alpha the highest track that sets it wins.
        for (const auto& entry : state->tracks) {
            if (entry.animation.empty()) continue;
            const SkeletonData::Animation* anim = entry.resolved;
            if (!anim) continue;
            for (const auto& tl : anim->timelines) {
                if (tl.bone < 0 || static_cast<size_t>(tl.bone) >= bones.size()) continue;
                float v = tl.Evaluate(entry.time);
                Local& l = local[tl.bone];
                switch (tl.property) {
                    case SkeletonData::Timeline::Property::X: l.position.x += v; break;
                    case SkeletonData::Timeline::Property::Y: l.position.y += v; break;
                    case SkeletonData::Timeline::Property::Rotation: l.rotation += v; break;
                    case SkeletonData::Timeline::Property::ScaleX: l.scale.x *= v; break;
                    case SkeletonData::Timeline::Property::ScaleY: l.scale.y *= v; break;
                    case SkeletonData::Timeline::Property::Alpha: l.alpha = v; break;
                }
            }
        }
    }

    pose.assign(bones.size(), Pose{});
    std::vector<Affine> world(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        Affine m = Affine::Make(local[i].position, local[i].rotation, local[i].scale);
        float alpha = local[i].alpha;
        int parent = bones[i].parent;
        // Parents come before their children; anything else is drawn from the root.
        if (parent >= 0 && static_cast<size_t>(parent) < i) {
            // The parent's entries are already final here, so one pass carries the whole chain:
            // alphas of 0.5, 0.5 and 1 from root to grandchild give the last 0.25.
            m = world[parent] * m;
            alpha *= pose[parent].alpha;
        }
        world[i] = m;
        pose[i] = {m.a, m.b, m.c, m.d, m.tx, m.ty, alpha};
    }
}

}  // namespace engine
