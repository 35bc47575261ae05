#pragma once
#include <functional>
#include <string>

#include "engine/AnimationClip.h"
#include "engine/Math.h"

namespace engine {
class Button;
class Engine;
class GameObject;
class Image;
class SpriteRenderer;
class Text;
}  // namespace engine

// Small builders for the screens of the flow (name entry, menu, tutorial):
// each makes one UI element under a parent, placed by its centre relative to
// the parent's centre, in the canvas's logical pixels.
namespace screens {

namespace palette {
constexpr engine::Color Ink{0.14f, 0.16f, 0.22f};
constexpr engine::Color Paper{1.0f, 0.98f, 0.93f};
constexpr engine::Color Accent{0.98f, 0.70f, 0.18f};
constexpr engine::Color Leaf{0.30f, 0.70f, 0.38f};
constexpr engine::Color Shade{0.05f, 0.07f, 0.12f, 0.6f};
constexpr engine::Color Muted{0.55f, 0.58f, 0.64f};
constexpr engine::Color Dimmed{0.62f, 0.64f, 0.70f};
}  // namespace palette

// Points of a parent's rectangle a child is placed from (Transform::anchor).
namespace anchors {
constexpr engine::Vec2 Centre{0.5f, 0.5f};
constexpr engine::Vec2 Top{0.5f, 1.0f};
constexpr engine::Vec2 Bottom{0.5f, 0.0f};
constexpr engine::Vec2 TopRight{1.0f, 1.0f};
}  // namespace anchors

// A full-screen UI layer: its size follows the screen's.
engine::GameObject* MakeCanvas(engine::Engine& e, const std::string& name, int sortingOrder = 0);
// Makes an element fill its parent, or the parent's safe area, whatever the
// screen's shape; sized at once to what it fills.
engine::GameObject* Filling(engine::GameObject* o, bool safeArea = false);
// Places an element from a point of its parent's rectangle (an edge, a corner).
engine::GameObject* Anchored(engine::GameObject* o, engine::Vec2 anchor, engine::Vec2 at);
// A picture over the whole of its parent: a background reaching every edge.
engine::Image* Background(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                          const std::string& sprite);
// A plain rectangle that only groups and places its children.
engine::GameObject* Node(engine::Engine& e, const std::string& name, engine::GameObject* parent, engine::Vec2 at,
                         engine::Vec2 size);
engine::Image* Picture(engine::Engine& e, const std::string& name, engine::GameObject* parent, const std::string& sprite,
                       engine::Vec2 at, engine::Vec2 size, engine::Color color = engine::Color::White());
engine::Text* Label(engine::Engine& e, const std::string& name, engine::GameObject* parent, const std::string& text,
                    engine::Vec2 at, engine::Vec2 size, float fontSize, engine::Color color = palette::Ink,
                    bool bold = false);
// A button picture with a centred caption in its child "Label".
engine::Button* TextButton(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                           const std::string& caption, engine::Vec2 at, engine::Vec2 size, std::function<void()> onClick,
                           const std::string& sprite = "ui/button");
// A full-screen shade that takes every tap meant for what lies beneath.
engine::GameObject* ModalLayer(engine::Engine& e, const std::string& name, engine::GameObject* parent);
// A picture in the world rather than on a canvas (the board and what stands
// on it), at `at` in its parent's space.
engine::SpriteRenderer* WorldSprite(engine::Engine& e, const std::string& name, engine::GameObject* parent,
                                    const std::string& sprite, engine::Vec3 at, engine::Vec2 size, int order = 0,
                                    engine::Color color = engine::Color::White());
// A clip that moves its object vertically from fromY to toY.
engine::AnimationClip SlideClip(const std::string& name, float fromY, float toY, float seconds);

}  // namespace screens
