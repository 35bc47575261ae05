/*
 * Collects one skeleton by appending to shared data. Bone returns the new bone's index, which
 * later calls take as a parent, a slot's bone or a key's target, so a parent has to be added
 * before its children. Finish ends the building.
 */
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/SkeletonAnimation.h"

// Small helpers for writing skeletons in code: bones, pieces and keyed
// animations, addressed by index as they are added.
class RigBuilder {
public:
    using Property = engine::SkeletonData::Timeline::Property;

    explicit RigBuilder(std::string name) : data(std::make_shared<engine::SkeletonData>()) {
        data->name = std::move(name);
    }

    int Bone(std::string name, int parent, engine::Vec2 position, float rotation = 0, float length = 0) {
        engine::SkeletonData::Bone b;
        b.name = std::move(name);
        b.parent = parent;
        b.position = position;
        b.rotation = rotation;
        b.length = length;
        data->bones.push_back(b);
        return static_cast<int>(data->bones.size()) - 1;
    }
    // The reference points into the bones vector; use it before the next Bone call, which may move
    // the elements.
    engine::SkeletonData::Bone& BoneAt(int i) { return data->bones[i]; }

    void Slot(std::string name, int bone, std::string attachment, engine::Vec2 offset, engine::Vec2 size,
              engine::Color color = engine::Color::White(), float rotation = 0) {
        engine::SkeletonData::Slot s;
        s.name = std::move(name);
        s.bone = bone;
        s.attachment = std::move(attachment);
        s.offset = offset;
        s.size = size;
        s.color = color;
        s.rotation = rotation;
        data->slots.push_back(s);
    }

    // Adding another animation may move this one, so key one animation completely before asking
    // for the next, as SnakeRig does with "bite" and then "rest".
    engine::SkeletonData::Animation& Animation(std::string name, float duration) {
        data->animations.push_back({std::move(name), duration, {}});
        return data->animations.back();
    }

    static void Key(engine::SkeletonData::Animation& a, int bone, Property p,
                    std::vector<engine::SkeletonData::Key> keys) {
        a.timelines.push_back({bone, p, std::move(keys)});
    }

    // Hands out the same object as const, not a copy: further calls on the builder would still
    // change it.
    std::shared_ptr<const engine::SkeletonData> Finish() { return data; }

private:
    std::shared_ptr<engine::SkeletonData> data;
};
