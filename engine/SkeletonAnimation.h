#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// A skeleton: bones in a tree, each drawn as a named image piece under its
// bone's full affine transform. The data (bones, slots, animations) is shared
// by every character made from it.
struct SkeletonData {
    struct Bone {
        std::string name;
        int parent = -1;          // index of the parent bone, -1 for the root
        Vec2 position;            // rest placement relative to the parent
        float rotation = 0;       // degrees
        Vec2 scale{1, 1};
        float length = 0;         // for drawing aids
        float alpha = 1;          // opacity of the bone's pieces; children multiply it
    };
    // An image piece attached to a bone, drawn in slot order.
    struct Slot {
        std::string name;
        int bone = 0;
        std::string attachment;   // picture name the drawing layer knows
        Vec2 offset;              // piece placement relative to its bone
        float rotation = 0;
        Vec2 size{1, 1};
        Color color = Color::White();
    };
    struct Key {
        float time;
        float value;
    };
    // One property of one bone over time; values add to the rest pose
    // (position, rotation) or multiply it (scale). Alpha replaces the bone's
    // rest alpha, so a piece hidden at rest can light up for a moment.
    // Keys are linearly interpolated and held at both ends.
    struct Timeline {
        enum class Property { X, Y, Rotation, ScaleX, ScaleY, Alpha };
        int bone = 0;
        Property property = Property::Rotation;
        std::vector<Key> keys;
        float Evaluate(float t) const;
    };
    struct Animation {
        std::string name;
        float duration = 0;
        std::vector<Timeline> timelines;
    };

    std::string name;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<Animation> animations;

    int FindBone(std::string_view boneName) const;
    const Animation* FindAnimation(std::string_view animationName) const;
};

// The playing state of one character: what each track plays, at what speed,
// and who hears when an animation completes.
class AnimationState {
public:
    struct TrackEntry {
        std::string animation;
        bool loop = false;
        float time = 0;
        bool completed = false;
        // The animation itself, found once when it is set (the data outlives the state).
        const SkeletonData::Animation* resolved = nullptr;
    };
    struct Played {
        std::string animation;
        bool loop;
        double time;  // game time of the request
    };
    using CompleteListener = std::function<void(const std::string& animation)>;

    explicit AnimationState(std::shared_ptr<const SkeletonData> data) : data(std::move(data)) {}

    // Replaces what the track plays, from its start. Unknown names are logged
    // and ignored; returns whether it plays.
    bool SetAnimation(int track, std::string_view animation, bool loop);
    const TrackEntry* GetCurrent(int track) const;
    float timeScale = 1;
    // Raised each time an animation reaches its end (each loop, for looping
    // ones), after the frame's time has been applied. A listener may set a new
    // animation or remove itself.
    int AddCompleteListener(CompleteListener listener);
    void RemoveCompleteListener(int id);
    // Advances every track by deltaTime * timeScale.
    void Update(float deltaTime, double gameTime);
    // True while some track still moves: a looping animation, or one not yet at its end.
    bool IsAnimating() const;
    // Requests made between frames are stamped with this clock's time (the
    // engine's game time, set by the component); without it, with the time
    // of the last Update.
    void SetClock(const double* gameTime) { clock = gameTime; }
    // The most recent requests, oldest first (bounded).
    const std::vector<Played>& History() const { return history; }
    const SkeletonData& Data() const { return *data; }

private:
    // Told when an animation is set, so that it moves again.
    class SkeletonAnimation* owner = nullptr;
    std::shared_ptr<const SkeletonData> data;
    std::vector<TrackEntry> tracks;
    std::vector<std::pair<int, CompleteListener>> listeners;
    std::vector<Played> history;
    int nextListener = 1;
    double now = 0;
    const double* clock = nullptr;
    friend class SkeletonAnimation;
};

// The component that carries a skeleton in a scene and poses its bones every
// frame from its animation state. The drawing layer reads WorldBones(): bone i
// sits at the pose's affine transform, in skeleton units relative to the
// object's origin; one skeleton unit is unitsPerSkeleton of the object's own
// units (world units on the board, logical pixels in a UI layer). Each slot is
// drawn in slot order: its attachment picture of slot.size, centred at
// slot.offset in its bone's space and turned by slot.rotation, tinted by
// slot.color and faded by the bone's pose alpha. Paused time (a time scale of
// 0) holds the pose.
class SkeletonAnimation : public Component {
public:
    void SetSkeleton(std::shared_ptr<const SkeletonData> data);
    AnimationState* GetState() { return state.get(); }
    const SkeletonData* Data() const { return data.get(); }
    // Each bone's current transform relative to the character's origin.
    struct Pose {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        float alpha = 1;
    };
    // Posed on demand: a character nobody draws (a fast-forwarded match, a
    // headless test) pays only for advancing its animation state.
    const std::vector<Pose>& WorldBones() const {
        if (poseDirty) const_cast<SkeletonAnimation*>(this)->ComputePose();
        return pose;
    }
    // Size of the character in world units, for the drawing layer.
    float unitsPerSkeleton = 1;

    void Update(float deltaTime) override;
    void ComputePose();

private:
    std::shared_ptr<const SkeletonData> data;
    std::unique_ptr<AnimationState> state;
    std::vector<Pose> pose;
    bool poseDirty = false;
};

}  // namespace engine
