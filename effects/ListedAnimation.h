#pragma once
#include <string>
#include <vector>

namespace engine {
class GameObject;
class SkeletonAnimation;
}  // namespace engine

// The board's characters name their animations by index into a list of
// their scene values, each with a speed when the speeds list has one per
// animation. Plays animations[index] on the first track of `ska`; an index
// outside the list, or a character with no skeleton, is logged under
// `who` (the controller's class) and ignored.
void PlayListedAnimation(const char* who, const engine::GameObject& character, engine::SkeletonAnimation* ska,
                         const std::vector<std::string>& animations, const std::vector<float>& timeScales, int index,
                         bool loop);
