#include "engine/Transform.h"

#include <cmath>

#include "engine/GameObject.h"

namespace engine {

Affine Affine::operator*(const Affine& o) const {
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

bool Affine::Invert(Affine& out) const {
    float det = a * d - b * c;
    if (std::fabs(det) < 1e-12f) return false;
    float inv = 1.0f / det;
    out.a = d * inv;
    out.b = -b * inv;
    out.c = -c * inv;
    out.d = a * inv;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

Affine Affine::Make(Vec2 t, float degrees, Vec2 s) {
    // Most placements are not turned at all; they skip the trigonometry.
    float cs = 1, sn = 0;
    if (degrees != 0) {
        float rad = degrees * 3.14159265358979f / 180.0f;
        cs = std::cos(rad);
        sn = std::sin(rad);
    }
    Affine m;
    m.a = cs * s.x;
    m.b = sn * s.x;
    m.c = -sn * s.y;
    m.d = cs * s.y;
    m.tx = t.x;
    m.ty = t.y;
    return m;
}

Vec2 Transform::LocalTranslation() const {
    Vec2 offset;
    if (GameObject* parent = owner.Parent()) {
        Vec2 ps = parent->transform.size;
        offset = {(anchor.x - 0.5f) * ps.x, (anchor.y - 0.5f) * ps.y};
        // A parent whose pivot is off-centre moves its rectangle's centre.
        Vec2 pp = parent->transform.pivot;
        offset = offset + Vec2{(0.5f - pp.x) * ps.x, (0.5f - pp.y) * ps.y};
    }
    return {localPosition.x + offset.x, localPosition.y + offset.y};
}

Affine Transform::LocalMatrix() const {
    return Affine::Make(LocalTranslation(), localRotation, {localScale.x, localScale.y});
}

Affine Transform::WorldMatrix() const {
    Affine m = LocalMatrix();
    for (GameObject* p = owner.Parent(); p; p = p->Parent()) m = p->transform.LocalMatrix() * m;
    return m;
}

Vec3 Transform::Position() const {
    // Under parents that are neither turned nor scaled (most of a scene) the
    // position is the sum of the translations, added in the order the matrix
    // product adds them.
    bool plain = true;
    for (GameObject* p = owner.Parent(); p && plain; p = p->Parent()) {
        const Transform& t = p->transform;
        plain = t.localRotation == 0 && t.localScale.x == 1 && t.localScale.y == 1;
    }
    if (plain) {
        Vec2 at = LocalTranslation();
        float z = localPosition.z;
        for (GameObject* p = owner.Parent(); p; p = p->Parent()) {
            Vec2 t = p->transform.LocalTranslation();
            at.x = at.x + t.x;
            at.y = at.y + t.y;
            z += p->transform.localPosition.z;
        }
        return {at.x, at.y, z};
    }
    Affine m = WorldMatrix();
    float z = localPosition.z;
    for (GameObject* p = owner.Parent(); p; p = p->Parent()) z += p->transform.localPosition.z;
    return {m.tx, m.ty, z};
}

void Transform::SetPosition(Vec3 world) {
    // A root object's local position is its world position (its own turn,
    // scale and pivot move only what it draws): no matrix to solve.
    if (!owner.Parent()) {
        localPosition = world;
        return;
    }
    float parentZ = 0;
    Affine parentMatrix;
    if (GameObject* parent = owner.Parent()) {
        parentMatrix = parent->transform.WorldMatrix();
        for (GameObject* p = parent; p; p = p->Parent()) parentZ += p->transform.localPosition.z;
    }
    // Solve for the local position that lands on the world point.
    Affine local = LocalMatrix();
    Vec2 offset{local.tx - localPosition.x, local.ty - localPosition.y};
    Affine inv;
    Vec2 target{world.x, world.y};
    if (parentMatrix.Invert(inv)) target = inv.Apply(target);
    localPosition.x = target.x - offset.x;
    localPosition.y = target.y - offset.y;
    localPosition.z = world.z - parentZ;
}

Vec2 Transform::LossyScale() const {
    Vec2 s{localScale.x, localScale.y};
    for (GameObject* p = owner.Parent(); p; p = p->Parent()) {
        s.x *= p->transform.localScale.x;
        s.y *= p->transform.localScale.y;
    }
    return s;
}

bool Transform::RectContains(Vec2 point) const {
    Affine inv;
    if (!WorldMatrix().Invert(inv)) return false;
    Vec2 p = inv.Apply(point);
    float left = -pivot.x * size.x, bottom = -pivot.y * size.y;
    return p.x >= left && p.x <= left + size.x && p.y >= bottom && p.y <= bottom + size.y;
}

}  // namespace engine
