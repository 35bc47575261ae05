#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/AnimationClip.h"
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

// Plays named clips on its own object. Playing a clip replaces the one that
// runs. What played when is kept, so a test (or a screen) can tell which clip
// an object showed last. A clip may also be addressed by state index, for
// objects whose clips form a small state list.
class Animation : public Component {
public:
    struct Played {
        std::string clip;
        double time;  // game time when it began
    };

    void AddClip(AnimationClip clip);
    bool HasClip(std::string_view name) const;
    // Plays the clip; unknown names are logged and ignored. Returns whether it plays.
    bool Play(std::string_view name);
    // Plays the default clip (the first one added).
    bool Play();
    // Plays the clip listed at this index of states.
    bool PlayState(int index);
    std::vector<std::string> states;

    bool IsPlaying() const { return current >= 0; }
    const std::string& LastPlayed() const;
    const std::vector<Played>& History() const { return history; }
    // Jumps the running clip to its end.
    void Finish();

    void Update(float deltaTime) override;

private:
    void Apply(float t);

    std::vector<AnimationClip> clips;
    int current = -1;
    float currentLength = 0;  // the running clip's length, found when it starts
    float clipTime = 0;
    Vec3 basePosition, baseScale;
    float baseRotation = 0, baseAlpha = 1;
    std::vector<Played> history;
};

}  // namespace engine
