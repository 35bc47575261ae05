#include "engine/render/KeyboardNavigator.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Selectable.h"
#include "engine/UiRaycast.h"

namespace engine::render {

Vec2 KeyboardNavigator::Centre(const Selectable& control) {
    const Transform& t = control.gameObject->transform;
    Vec2 local{(0.5f - t.pivot.x) * t.size.x, (0.5f - t.pivot.y) * t.size.y};
    return t.WorldMatrix().Apply(local);
}

bool KeyboardNavigator::Reachable(const Engine& engine, const Selectable& control) {
    if (!control.CanActivate()) return false;
    const Transform& t = control.gameObject->transform;
    if (t.size.x <= 0 || t.size.y <= 0) return false;
    Vec2 centre = Centre(control);
    // A control still outside its layer (a die that has not slid in yet) is
    // not on screen, and nothing covers it there.
    const GameObject* root = control.gameObject;
    while (root->Parent()) root = root->Parent();
    const Transform& layer = root->transform;
    if (layer.size.x > 0 && layer.size.y > 0 && !layer.RectContains(centre)) return false;
    GameObject* hit = UiRaycast(engine, centre);
    return hit && hit->GetComponentInParent<Selectable>() == &control;
}

std::vector<Selectable*> KeyboardNavigator::Candidates(const Engine& engine) {
    std::vector<Selectable*> out;
    for (GameObject* o : UiDrawOrder(engine)) {
        for (auto& c : o->Components()) {
            auto* s = dynamic_cast<Selectable*>(c.get());
            if (s && s->navigable && Reachable(engine, *s)) out.push_back(s);
        }
    }
    // Reading order: rows from the top (larger y first), then left to right;
    // controls within a small height of each other share a row.
    std::stable_sort(out.begin(), out.end(), [](Selectable* a, Selectable* b) {
        Vec2 pa = Centre(*a), pb = Centre(*b);
        if (std::fabs(pa.y - pb.y) > 40) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    return out;
}

const Selectable* KeyboardNavigator::Focused(const Engine& engine) {
    Selectable* s = focus.Get();
    if (s && !Reachable(engine, *s)) {
        focus.Reset();
        return nullptr;
    }
    return s;
}

void KeyboardNavigator::FocusNext(const Engine& engine, bool backwards) {
    std::vector<Selectable*> all = Candidates(engine);
    if (all.empty()) {
        focus.Reset();
        return;
    }
    Selectable* current = focus.Get();
    auto it = std::find(all.begin(), all.end(), current);
    size_t index;
    if (it == all.end())
        index = backwards ? all.size() - 1 : 0;
    else if (backwards)
        index = (static_cast<size_t>(it - all.begin()) + all.size() - 1) % all.size();
    else
        index = (static_cast<size_t>(it - all.begin()) + 1) % all.size();
    focus = Ref<Selectable>(all[index]);
}

bool KeyboardNavigator::Activate(Engine& engine) {
    Selectable* target = const_cast<Selectable*>(Focused(engine));
    if (!target && defaultAction) {
        if (Selectable* d = defaultAction(engine)) {
            if (!Reachable(engine, *d)) return false;
            target = d;
        }
    }
    if (!target) {
        // With a single control on screen there is no doubt which one is meant.
        std::vector<Selectable*> all = Candidates(engine);
        if (all.size() == 1) target = all.front();
    }
    if (!target) return false;
    engine.GetInput().PushTap(Centre(*target));
    return true;
}

}  // namespace engine::render
