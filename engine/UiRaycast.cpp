/*
 * Lists the UI objects back to front and walks that list from its end, so the first graphic hit is
 * the topmost one.
 */
#include "engine/UiRaycast.h"

#include <algorithm>

#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Graphic.h"

namespace engine {

std::vector<GameObject*> UiDrawOrder(const Engine& engine) {
    std::vector<std::pair<int, GameObject*>> layers;
    for (auto& r : engine.Roots()) {
        if (r->IsDestroyRequested() || !r->ActiveSelf()) continue;
        if (Canvas* c = r->GetComponent<Canvas>()) layers.emplace_back(c->sortingOrder, r.get());
    }
    // Stable, so layers with equal sortingOrder keep the order of the engine's roots.
    std::stable_sort(layers.begin(), layers.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<GameObject*> out;
    for (auto& [order, root] : layers) root->CollectHierarchy(out, true);
    return out;
}

GameObject* UiRaycast(const Engine& engine, Vec2 point) {
    std::vector<GameObject*> order = UiDrawOrder(engine);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        GameObject* o = *it;
        for (auto& c : o->Components()) {
            auto* g = dynamic_cast<Graphic*>(c.get());
            // RectContains inverts the world matrix, so it comes last, after the cheap flag tests.
            if (g && g->raycastTarget && g->IsEnabled() && o->transform.RectContains(point)) return o;
        }
    }
    return nullptr;
}

}  // namespace engine
