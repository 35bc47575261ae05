/*
 * Builds the mascot's skeleton in one pass: bones hung from their parents by index, pictures
 * pinned to the bones, then the animations that move them. Position and rotation keys are offsets
 * from the built pose and scale keys are factors, so a track that ends on 0 or 1 brings its bone
 * back to that pose.
 */
#include "effects/MascotRig.h"

#include <string>
#include <vector>

#include "effects/RigBuilder.h"

std::shared_ptr<const engine::SkeletonData> MascotRig::Build() {
    using P = RigBuilder::Property;
    RigBuilder rig("mascot");
    const engine::Color skin{0.36f, 0.74f, 0.32f};

    const int root = rig.Bone("root", -1, {0, 0});
    const int tail = rig.Bone("tail", root, {-0.85f, 0.3f}, 160, 0.6f);
    const int coil = rig.Bone("coil", root, {0, 0.45f});
    rig.Slot("tail", tail, "mascot/tail", {0.3f, 0}, {0.7f, 0.22f}, skin);
    rig.Slot("coil", coil, "mascot/coil", {0, 0}, {2.0f, 0.9f}, skin);

    // The neck rises from the coil in a soft S; the head faces the viewer's right.
    const float angles[] = {80, 100, 110, 92, 72};
    const int neckCount = static_cast<int>(sizeof angles / sizeof angles[0]);
    const float segment = 0.38f;
    std::vector<int> neck(neckCount);
    for (int i = 0; i < neckCount; ++i) {
        std::string name = "neck" + std::to_string(i);
        // The listed angles are absolute, but a bone inherits its parent's turn, so each passes on
        // only the difference: the second gets 100 - 80 = 20.
        if (i == 0)
            neck[i] = rig.Bone(name, coil, {0.2f, 0.25f}, angles[0], segment);
        else
            neck[i] = rig.Bone(name, neck[i - 1], {segment, 0}, angles[i] - angles[i - 1], segment);
        // Each picture is about 0.51 long on a 0.38 bone, so neighbours overlap and the bends show
        // no gaps.
        rig.Slot(name, neck[i], "mascot/neck", {segment / 2, 0}, {segment * 1.35f, 0.42f - 0.03f * i}, skin);
    }
    // The neck's turns add up to 72 degrees; subtracting the last angle sets the head level.
    const int head = rig.Bone("head", neck[neckCount - 1], {segment, 0}, -angles[neckCount - 1], 1.0f);
    const int jaw = rig.Bone("jaw", head, {0.15f, -0.22f}, 0, 0.6f);
    const int tongue = rig.Bone("tongue", head, {0.78f, -0.12f}, 0, 0.3f);
    const int eyes = rig.Bone("eyes", head, {0.38f, 0.16f});
    const int eyelid = rig.Bone("eyelid", eyes, {0, 0});
    // Tongue and eyelid stay hidden until "attack" and "blink" raise their alpha.
    rig.BoneAt(tongue).alpha = 0;
    rig.BoneAt(eyelid).alpha = 0;
    rig.Slot("jaw", jaw, "mascot/jaw", {0.3f, 0}, {0.62f, 0.2f}, skin);
    rig.Slot("tongue", tongue, "snake/tongue", {0.15f, 0}, {0.32f, 0.08f});
    rig.Slot("head", head, "mascot/head", {0.32f, 0}, {1.1f, 0.9f}, skin);
    rig.Slot("eyes", eyes, "mascot/eyes", {0, 0}, {0.52f, 0.26f});
    rig.Slot("eyelid", eyelid, "mascot/eyelid", {0, 0}, {0.54f, 0.28f}, skin);

    auto& appear = rig.Animation("appear", 0.8f);
    RigBuilder::Key(appear, root, P::ScaleX, {{0, 0}, {0.45f, 1.12f}, {0.65f, 0.96f}, {0.8f, 1}});
    RigBuilder::Key(appear, root, P::ScaleY, {{0, 0}, {0.45f, 1.12f}, {0.65f, 0.96f}, {0.8f, 1}});
    RigBuilder::Key(appear, root, P::Y, {{0, -0.4f}, {0.45f, 0.05f}, {0.8f, 0}});

    auto& idle = rig.Animation("idle", 2.4f);
    for (int i = 0; i < neckCount; ++i) {
        // Neighbouring joints turn opposite ways, so the neck ripples instead of swinging like a
        // stick.
        float a = (i % 2 == 0 ? 3.0f : -2.0f);
        RigBuilder::Key(idle, neck[i], P::Rotation, {{0, 0}, {0.6f, a}, {1.2f, 0}, {1.8f, -a}, {2.4f, 0}});
    }
    RigBuilder::Key(idle, head, P::Y, {{0, 0}, {1.2f, 0.05f}, {2.4f, 0}});
    RigBuilder::Key(idle, tail, P::Rotation, {{0, 0}, {1.2f, 12}, {2.4f, 0}});
    RigBuilder::Key(idle, coil, P::ScaleY, {{0, 1}, {1.2f, 1.04f}, {2.4f, 1}});

    // As long as MascotController's default blinkSeconds, after which the idle returns; change the
    // two together.
    auto& blink = rig.Animation("blink", 0.3f);
    RigBuilder::Key(blink, eyelid, P::Alpha, {{0, 0}, {0.08f, 1}, {0.22f, 1}, {0.3f, 0}});

    auto& attack = rig.Animation("attack", 0.7f);
    RigBuilder::Key(attack, head, P::X, {{0, 0}, {0.15f, -0.15f}, {0.3f, 0.4f}, {0.7f, 0}});
    RigBuilder::Key(attack, jaw, P::Rotation, {{0, 0}, {0.25f, -35}, {0.45f, 0}});
    // The tongue shows only around the lunge, which peaks at 0.3 s.
    RigBuilder::Key(attack, tongue, P::Alpha, {{0.28f, 0}, {0.32f, 1}, {0.5f, 0}});
    RigBuilder::Key(attack, neck[neckCount - 1], P::Rotation, {{0, 0}, {0.15f, 8}, {0.3f, -10}, {0.7f, 0}});

    // Has no keys, so it moves nothing.
    rig.Animation("none", 0.1f);
    return rig.Finish();
}
