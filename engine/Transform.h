#pragma once
#include "engine/Math.h"

namespace engine {

class GameObject;

// 2D affine placement with a z for draw order. A UI element's position is
// relative to its anchor point inside the parent's rectangle (anchor 0.5, 0.5
// is the parent's centre); world objects have no size, so the anchor has no
// effect there. Rotation is in degrees about z, counter-clockwise.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx; y' = b x + d y + ty
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine operator*(const Affine& o) const;
    bool Invert(Affine& out) const;
    static Affine Make(Vec2 translation, float degrees, Vec2 scale);
};

class Transform {
public:
    explicit Transform(GameObject& owner) : owner(owner) {}

    Vec3 localPosition;
    float localRotation = 0;
    Vec3 localScale{1, 1, 1};
    Vec2 size;               // rectangle size (UI); 0 for world objects
    Vec2 anchor{0.5f, 0.5f}; // point of the parent's rectangle the position is measured from
    Vec2 pivot{0.5f, 0.5f};  // point of this rectangle that sits at the position
    // A UI element whose size follows its parent's as the screen changes
    // shape: the parent's whole rectangle (a background, a dimming shade),
    // or the part of it clear of the screen's notches and rounded corners
    // (what holds the controls; meant for a layer's full-screen root). The
    // engine keeps the size (and, for the safe area, the position) up to
    // date; anchors inside it do the rest.
    enum class Fill : unsigned char { None, Parent, SafeArea };
    Fill fill = Fill::None;

    GameObject& Owner() const { return owner; }

    // The anchored position of a UI element: the local x and y.
    Vec2 AnchoredPosition() const { return {localPosition.x, localPosition.y}; }
    void SetAnchoredPosition(Vec2 p) { localPosition.x = p.x; localPosition.y = p.y; }

    Affine LocalMatrix() const;
    // Where this placement's origin sits in the parent's space.
    Vec2 LocalTranslation() const;
    Affine WorldMatrix() const;
    Vec3 Position() const;
    void SetPosition(Vec3 world);
    // Scale accumulated down the hierarchy (x and y).
    Vec2 LossyScale() const;
    // True when a point in the root's space lies inside this element's rectangle.
    bool RectContains(Vec2 point) const;

private:
    GameObject& owner;
};

}  // namespace engine
