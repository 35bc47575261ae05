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
    // (position, rotation) or multiply it (scale).
    struct Timeline {
        enum class Property { X, Y, Rotation, ScaleX, ScaleY };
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
    };
    struct Played {
        std::string animation;
        bool loop;
        double time;  // game time of the request
    };
    using CompleteListener = std::function<void(const std::string& animation)>;

    explicit AnimationState(std::shared_ptr<const SkeletonData> data) : data(std::move(data)) {}

    // Replaces what the track plays. Unknown names are logged and ignored;
    // returns whether it plays.
    bool SetAnimation(int track, std::string_view animation, bool loop);
    const TrackEntry* GetCurrent(int track) const;
    float timeScale = 1;
    // Raised each time an animation reaches its end (each loop, for looping ones).
    int AddCompleteListener(CompleteListener listener);
    void RemoveCompleteListener(int id);
    void Update(float deltaTime, double gameTime);
    const std::vector<Played>& History() const { return history; }
    const SkeletonData& Data() const { return *data; }

private:
    std::shared_ptr<const SkeletonData> data;
    std::vector<TrackEntry> tracks;
    std::vector<std::pair<int, CompleteListener>> listeners;
    std::vector<Played> history;
    int nextListener = 1;
    double now = 0;
    friend class SkeletonAnimation;
};

// The component that carries a skeleton in a scene and poses its bones every
// frame from its animation state. The drawing layer reads WorldBones().
class SkeletonAnimation : public Component {
public:
    void SetSkeleton(std::shared_ptr<const SkeletonData> data);
    AnimationState* GetState() { return state.get(); }
    const SkeletonData* Data() const { return data.get(); }
    // Each bone's current transform relative to the character's origin.
    struct Pose {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    };
    const std::vector<Pose>& WorldBones() const { return pose; }
    // Size of the character in world units, for the drawing layer.
    float unitsPerSkeleton = 1;

    void Update(float deltaTime) override;
    void ComputePose();

private:
    std::shared_ptr<const SkeletonData> data;
    std::unique_ptr<AnimationState> state;
    std::vector<Pose> pose;
};

}  // namespace engine
