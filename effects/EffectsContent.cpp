/*
 * Assembles the animated and audible objects that scenes place: each builder creates a GameObject,
 * adds its components, fills in their fields and returns the root. The moving figures pair a
 * SkeletonAnimation, whose skeleton comes from a rig class, with a controller that picks
 * animations by index. The order of names in animationList is therefore a contract with that
 * controller, and the names must match those the rig defines. Board figures stand on the centre of
 * their origin square, and their rigs receive only the offset to the destination square.
 */
#include "effects/EffectsContent.h"

#include <cmath>
#include <string>

#include "effects/Actor.h"
#include "effects/BoardCharacterController.h"
#include "effects/FadeInOnShow.h"
#include "effects/LadderRig.h"
#include "effects/LadderUIEffect.h"
#include "effects/MascotController.h"
#include "effects/MascotRig.h"
#include "effects/MusicComposer.h"
#include "effects/NotifyEffect.h"
#include "effects/SnakeRig.h"
#include "effects/SoundManager.h"
#include "effects/SoundSynth.h"
#include "effects/VoiceLines.h"
#include "engine/Animation.h"
#include "engine/AudioSource.h"
#include "engine/Button.h"
#include "engine/Graphic.h"
#include "engine/Image.h"
#include "engine/Preferences.h"
#include "engine/SkeletonAnimation.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "game/BoardLayout.h"
#include "game/PrefKeys.h"

namespace effects {

namespace {

// Ladders lie under the snakes, both under the tokens (z -3).
constexpr float LadderZ = -1.0f;
constexpr float SnakeZ = -2.0f;

// Grows past full size to 1.1 and settles at 1 after 0.25 s. The first keys equal the hidden state
// BuildNotifyEffect sets, so the first play starts without a jump.
engine::AnimationClip PopIn() {
    using P = engine::AnimationClip::Property;
    engine::AnimationClip clip;
    clip.name = "popin";
    clip.Add(P::ScaleX, {{0, 0}, {0.17f, 1.1f}, {0.25f, 1}})
        .Add(P::ScaleY, {{0, 0}, {0.17f, 1.1f}, {0.25f, 1}})
        .Add(P::Alpha, {{0, 0}, {0.12f, 1}, {0.25f, 1}});
    return clip;
}

// Starts from the values PopIn ends on. The scale only shrinks to 0.6 because alpha reaches 0 at
// the same moment, so the remaining size is never seen.
engine::AnimationClip PopOut() {
    using P = engine::AnimationClip::Property;
    engine::AnimationClip clip;
    clip.name = "popout";
    clip.Add(P::ScaleX, {{0, 1}, {0.08f, 1.06f}, {0.25f, 0.6f}})
        .Add(P::ScaleY, {{0, 1}, {0.08f, 1.06f}, {0.25f, 0.6f}})
        .Add(P::Alpha, {{0, 1}, {0.25f, 0}});
    return clip;
}

// Drops z, since the rigs and the length and angle sums work in the board's plane and depth is set
// separately.
engine::Vec2 Flat(engine::Vec3 v) { return {v.x, v.y}; }

}  // namespace

engine::GameObject* BuildNotifyEffect(engine::Engine& engine, engine::GameObject* canvas) {
    engine::GameObject* popup = engine.CreateObject("NotifyEffect", canvas);
    popup->transform.size = {920, 240};
    popup->transform.SetAnchoredPosition({0, 120});
    // Invisible until the first "popin".
    popup->alpha = 0;
    // Scale has to start at zero along with alpha, because both are what "popin" animates up from.
    popup->transform.localScale = {0, 0, 1};
    auto* panel = popup->AddComponent<engine::Image>();
    panel->sprite = "ui/popup";
    // The pop-up is only a notice: taps go through it to the board and die.
    panel->raycastTarget = false;

    engine::GameObject* label = engine.CreateObject("Text", popup);
    label->transform.size = {860, 200};
    auto* text = label->AddComponent<engine::Text>();
    text->fontSize = 50;
    text->bold = true;
    text->color = {0.27f, 0.12f, 0.38f, 1};
    text->raycastTarget = false;

    // The name of the player a pop-up is about, when that is not "you": a
    // tag on the pop-up's top edge, like the name over a speech bubble.
    engine::GameObject* caption = engine.CreateObject("About", popup);
    caption->transform.size = {260, 58};
    caption->transform.anchor = {0.5f, 1};
    caption->transform.SetAnchoredPosition({-270, -14});
    auto* tag = caption->AddComponent<engine::Image>();
    tag->sprite = "ui/notice";
    tag->raycastTarget = false;
    auto* about = caption->AddComponent<engine::Text>();
    about->fontSize = 32;
    about->bold = true;
    about->singleLine = true;
    about->color = {0.27f, 0.12f, 0.38f, 1};
    // Starts switched off so that a pop-up without a name shows no empty tag.
    caption->SetActive(false);

    auto* anim = popup->AddComponent<engine::Animation>();
    anim->AddClip(PopIn());
    anim->AddClip(PopOut());

    // The component gets its text, name tag and animation handed to it here, after both clips have
    // been added.
    auto* notify = popup->AddComponent<NotifyEffect>();
    notify->t = text;
    notify->about = about;
    notify->selfAnim = anim;
    return popup;
}

engine::GameObject* BuildSoundManager(engine::Engine& engine, const std::vector<SnakesData>& snakes,
                                      const std::vector<LaddersData>& ladders, bool withClips) {
    engine::GameObject* object = engine.CreateObject("SoundManager");
    auto* sound = object->AddComponent<SoundManager>();
    // The voice line lists still get one empty entry per snake and ladder, so an index from either
    // table stays in range: three snakes give three entries.
    if (!withClips) {
        sound->snakeDialogue.resize(snakes.size());
        sound->ladderDialogue.resize(ladders.size());
        return object;
    }
    sound->diceSound = SoundSynth::DiceRattle();
    sound->snakeSound = SoundSynth::SnakeHiss();
    sound->ladderUpSound = SoundSynth::LadderUp();
    // Built from the same tables the match uses, so a line's position in the list is its snake's
    // position in the table.
    sound->snakeDialogue = VoiceLines::ForSnakes(snakes);
    sound->ladderDialogue = VoiceLines::ForLadders(ladders);
    sound->ladderDownSound = SoundSynth::LadderDown();
    sound->clapSound = SoundSynth::Applause();
    sound->oops = SoundSynth::Oops();
    sound->aha = SoundSynth::Aha();
    return object;
}

engine::GameObject* BuildSnakeCharacter(engine::Engine& engine, const SnakesData& snake, engine::GameObject* parent) {
    engine::GameObject* object = engine.CreateObject("s" + std::to_string(snake.origin), parent);
    engine::Vec3 head = BoardLayout::SquareCentre(snake.origin);
    engine::Vec3 tail = BoardLayout::SquareCentre(snake.destination);
    // The head square is the object's origin, so everything below it, the glow included, is
    // measured from the head.
    object->transform.SetPosition({head.x, head.y, SnakeZ});
    engine::Vec2 headToTail = Flat(tail) - Flat(head);

    auto* skeleton = object->AddComponent<engine::SkeletonAnimation>();
    skeleton->SetSkeleton(SnakeRig::Build(headToTail, snake.origin));
    auto* controller = object->AddComponent<BoardCharacterController>();
    // Index 0 has to be the action and 1 the rest pose, as BoardCharacterController expects.
    controller->animationList = {"bite", "rest"};
    object->AddComponent<FadeInOnShow>();
    // Taken from the rig so that the controller's wait follows the rig's figure and not its own
    // default.
    controller->biteSeconds = SnakeRig::BiteSeconds;

    // A glow along the snake's whole length, lit only while it bites.
    engine::GameObject* glow = engine.CreateObject("Glow", object);
    // For a tail 3 right of and 4 below the head, length is 5, the glow's centre is (1.5, -2) and
    // its angle about -53 degrees.
    float length = std::sqrt(headToTail.x * headToTail.x + headToTail.y * headToTail.y);
    // The 0.1 puts the glow just behind the snake, at about -1.9 on the board, which is still in
    // front of the ladders at -1.
    glow->transform.localPosition = {headToTail.x / 2, headToTail.y / 2, 0.1f};
    // atan2 gives radians while the rotation is in degrees; it also copes with a vertical snake,
    // where x is 0.
    glow->transform.localRotation = std::atan2(headToTail.y, headToTail.x) * 180.0f / 3.14159265358979f;
    auto* halo = glow->AddComponent<engine::SpriteRenderer>();
    halo->sprite = "snake/figure";
    // The extra 0.8 lets the light reach 0.4 past each end of the snake.
    halo->size = {length + 0.8f, 1.0f};
    glow->SetActive(false);
    controller->highlight = glow;
    return object;
}

engine::GameObject* BuildLadderCharacter(engine::Engine& engine, const LaddersData& ladder,
                                         engine::GameObject* parent) {
    engine::GameObject* object = engine.CreateObject("l" + std::to_string(ladder.origin), parent);
    engine::Vec3 foot = BoardLayout::SquareCentre(ladder.origin);
    engine::Vec3 top = BoardLayout::SquareCentre(ladder.destination);
    object->transform.SetPosition({foot.x, foot.y, LadderZ});
    auto* skeleton = object->AddComponent<engine::SkeletonAnimation>();
    // Only the offset is passed, so two ladders with the same slant and length share one cached
    // skeleton.
    skeleton->SetSkeleton(LadderRig::Build(Flat(top) - Flat(foot)));
    auto* controller = object->AddComponent<BoardCharacterController>();
    controller->animationList = {"rise", "rest"};
    return object;
}

// The first call composes the whole loop and takes the time for it; later calls return the clip
// kept in a static.
engine::AudioClipPtr MusicClip() { return MusicComposer::Loop(); }

engine::GameObject* BuildMascot(engine::Engine& engine, engine::GameObject* parent) {
    engine::GameObject* object = engine.CreateObject("Mascot", parent);
    object->transform.size = {340, 340};
    // The skeleton's origin is the bottom of its coil: the rectangle rises from it.
    object->transform.pivot = {0.5f, 0};
    // An invisible tap target over the mascot's figure.
    auto* target = object->AddComponent<engine::Graphic>();
    // Clear but still a Graphic, so it can receive the taps that the Button answers.
    target->color = engine::Color::Clear();
    auto* skeleton = object->AddComponent<engine::SkeletonAnimation>();
    skeleton->SetSkeleton(MascotRig::Build());
    // The figure stands about 3 units tall, so it takes some 300 of the rectangle's 340 pixels.
    skeleton->unitsPerSkeleton = 100;  // logical pixels to one skeleton unit
    auto* controller = object->AddComponent<BoardCharacterController>();
    // Actor chooses among these by index, so a new animation must not shift the existing ones.
    controller->animationList = {"appear", "idle", "blink", "attack", "none"};
    object->AddComponent<Actor>();
    // MascotController looks up the Actor on its own object in Start, so the two must stay
    // together; until then a poke does nothing.
    auto* life = object->AddComponent<MascotController>();
    auto* button = object->AddComponent<engine::Button>();
    button->AddListener([life] { life->Poke(); });
    // A tap makes it wiggle; the keyboard has better things to point at.
    button->navigable = false;
    return object;
}

engine::GameObject* BuildDecorativeLadder(engine::Engine& engine, engine::GameObject* parent) {
    engine::GameObject* object = engine.CreateObject("DecorativeLadder", parent);
    object->transform.size = {160, 420};
    // The skeleton stands on its foot: the rectangle rises from it.
    object->transform.pivot = {0.5f, 0};
    // Skeletons are built before the effect awakes and asks for its first animation.
    engine::Engine::BuildScope scope(engine);
    auto* skeleton = object->AddComponent<engine::SkeletonAnimation>();
    // A straight ladder of length 4 gets 8 rungs, and its rails are drawn 4.2 long, which at 100
    // pixels a unit matches the rectangle's height of 420.
    skeleton->SetSkeleton(LadderRig::Build({0, 4}));
    skeleton->unitsPerSkeleton = 100;
    auto* effect = object->AddComponent<LadderUIEffect>();
    // Must also be filled before the scope ends: Awake plays index 0 at once, and with an empty
    // list that request would only log a warning.
    effect->animationList = {"rise", "rest"};
    return object;
}

}  // namespace effects
