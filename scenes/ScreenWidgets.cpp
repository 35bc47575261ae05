/*
 * Builds the pieces that screens are assembled from: canvases, nodes, pictures, labels, buttons,
 * modal layers, world sprites and slide clips. UI pieces go through Node, which sets the anchored
 * position and size, and then gain their component; WorldSprite sets a local position instead.
 * Sizes of filling pieces are copied from the parent when they are made, so parents must be built
 * and sized first.
 */
#include "scenes/ScreenWidgets.h"

#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"

namespace screens {

engine::GameObject* MakeCanvas(engine::Engine& e, const std::string& name, int sortingOrder) {
    engine::GameObject* o = e.CreateObject(name);
    o->AddComponent<engine::Canvas>()->sortingOrder = sortingOrder;
    o->transform.size = e.ScreenSize();
    return o;
}

// Takes the parent's size as it stands at the call; an object without a parent keeps its own size
// as the starting point.
engine::GameObject* Filling(engine::GameObject* o, bool safeArea) {
    engine::Transform& t = o->transform;
    t.fill = safeArea ? engine::Transform::Fill::SafeArea : engine::Transform::Fill::Parent;
    if (engine::GameObject* parent = o->Parent()) t.size = parent->transform.size;
    if (safeArea) {
        // The insets come off the size, and half their difference moves the centre. With a 540 x
        // 960 parent, top 40 and bottom 20, the size becomes 540 x 900 and y becomes -10.
        const auto& in = o->GetEngine().ScreenInsets();
        t.size = {t.size.x - in.left - in.right, t.size.y - in.top - in.bottom};
        t.SetAnchoredPosition({(in.left - in.right) / 2, (in.bottom - in.top) / 2});
    }
    return o;
}

engine::GameObject* Anchored(engine::GameObject* o, engine::Vec2 anchor, engine::Vec2 at) {
    o->transform.anchor = anchor;
    o->transform.SetAnchoredPosition(at);
    return o;
}

engine::Image* Background(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                          const std::string& sprite) {
    engine::Image* image = Picture(e, name, parent, sprite, {0, 0}, engine::Canvas::ReferenceSize);
    // Replaces the reference size with the parent's; without a parent the reference size remains.
    Filling(image->gameObject);
    return image;
}

engine::GameObject* Node(engine::Engine& e, const std::string& name, engine::GameObject* parent, engine::Vec2 at,
                         engine::Vec2 size) {
    engine::GameObject* o = e.CreateObject(name, parent);
    o->transform.SetAnchoredPosition(at);
    o->transform.size = size;
    return o;
}

engine::Image* Picture(engine::Engine& e, const std::string& name, engine::GameObject* parent, const std::string& sprite,
                       engine::Vec2 at, engine::Vec2 size, engine::Color color) {
    auto* image = Node(e, name, parent, at, size)->AddComponent<engine::Image>();
    image->sprite = sprite;
    image->color = color;
    return image;
}

engine::SpriteRenderer* WorldSprite(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                                    const std::string& sprite, engine::Vec3 at, engine::Vec2 size, int order,
                                    engine::Color color) {
    // Node is not used here because it places by anchored position, while a world sprite needs all
    // three local coordinates.
    engine::GameObject* o = e.CreateObject(name, parent);
    o->transform.localPosition = at;
    auto* r = o->AddComponent<engine::SpriteRenderer>();
    r->sprite = sprite;
    r->size = size;
    r->sortingOrder = order;
    r->color = color;
    return r;
}

engine::Text* Label(engine::Engine& e, const std::string& name, engine::GameObject* parent, const std::string& text,
                    engine::Vec2 at, engine::Vec2 size, float fontSize, engine::Color color, bool bold) {
    auto* label = Node(e, name, parent, at, size)->AddComponent<engine::Text>();
    label->text = text;
    label->fontSize = fontSize;
    label->color = color;
    label->bold = bold;
    return label;
}

// The picture and the button share one object, and the caption is a child spanning it, with a font
// 0.42 of the height: 42 for a button 100 high.
engine::Button* TextButton(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                           const std::string& caption, engine::Vec2 at, engine::Vec2 size, std::function<void()> onClick,
                           const std::string& sprite) {
    engine::Image* image = Picture(e, name, parent, sprite, at, size);
    auto* button = image->gameObject->AddComponent<engine::Button>();
    // An empty std::function throws when called, so none is registered; a caller can still add a
    // listener to the returned button.
    if (onClick) button->AddListener(std::move(onClick));
    if (!caption.empty())
        Label(e, "Label", image->gameObject, caption, {0, 0}, size, size.y * 0.42f, palette::Ink, true);
    return button;
}

// Returns the shade's own object, so a panel parented to it goes when the shade is hidden.
engine::GameObject* ModalLayer(engine::Engine& e, const std::string& name, engine::GameObject* parent) {
    engine::Image* shade = Picture(e, name, parent, "ui/shade", {0, 0}, engine::Canvas::ReferenceSize, palette::Shade);
    return Filling(shade->gameObject);
}

engine::AnimationClip SlideClip(const std::string& name, float fromY, float toY, float seconds) {
    engine::AnimationClip clip;
    clip.name = name;
    // Two keys, at 0 and at `seconds`: from -300 to 0 in 0.25 gives {0, -300} and {0.25, 0}.
    clip.Add(engine::AnimationClip::Property::PositionY, {{0, fromY}, {seconds, toY}});
    return clip;
}

}  // namespace screens
