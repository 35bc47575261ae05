#pragma once
#include <string>
#include <vector>

namespace engine {

// A keyframed curve, linearly interpolated, held at its ends.
struct AnimationCurve {
    struct Key {
        float time;
        float value;
    };
    std::vector<Key> keys;
    float Evaluate(float t) const;
    float Duration() const { return keys.empty() ? 0 : keys.back().time; }
};

// A named clip that moves its object: each track sets one property of the
// object's placement or look over time.
struct AnimationClip {
    enum class Property { PositionX, PositionY, ScaleX, ScaleY, Rotation, Alpha, Active };
    struct Track {
        Property property;
        AnimationCurve curve;
        // A relative track adds to the value the property had when the clip began.
        bool relative = false;
    };

    std::string name;
    bool loop = false;
    std::vector<Track> tracks;

    float Length() const;
    AnimationClip& Add(Property p, std::vector<AnimationCurve::Key> keys, bool relative = false) {
        tracks.push_back({p, AnimationCurve{std::move(keys)}, relative});
        return *this;
    }
};

}  // namespace engine
