/*
 * Keeps the scene tree consistent while objects are renamed, shown, hidden, moved or given
 * components. Each object is owned by its parent's child list or, without a parent, by the
 * engine's roots, so a move transfers that ownership. Whether an object is active in the hierarchy
 * is stored, not computed on demand: a change first refreshes the stored flags down the subtree
 * and only then notifies the engine. Renames, retags and new components are passed on to the
 * engine, which keeps the indexes and update lists.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/SmallPool.h"

namespace engine {

void* GameObject::operator new(std::size_t size) { return SmallPool::Allocate(size); }
void GameObject::operator delete(void* p, std::size_t size) noexcept { SmallPool::Free(p, size); }

GameObject::GameObject(Engine& e, std::string n) : transform(*this), engine(e), name(std::move(n)) {}

GameObject::~GameObject() {
    // Children first, then components: a component's destructor may still look at its object.
    children.clear();
    components.clear();
}

void GameObject::SetName(std::string newName) {
    if (newName == name) return;
    std::string old = std::move(name);
    name = std::move(newName);
    // The index still lists the object under its old name, so that name goes along; the field
    // already holds the new one.
    engine.IndexName(*this, old);
}

void GameObject::SetTag(std::string newTag) {
    if (newTag == tag) return;
    std::string old = std::move(tag);
    tag = std::move(newTag);
    engine.IndexTag(*this, old);
}

void GameObject::RefreshActiveInHierarchy() {
    bool now = activeSelf && (!parent || parent->activeInHierarchy);
    // Children depend on this object only through this flag, so if it is unchanged the whole
    // subtree is still right.
    if (now == activeInHierarchy) return;
    // Moves the name list's version on, so a kept NameQuery stops holding and is answered afresh.
    Engine::Touch(nameList);
    activeInHierarchy = now;
    for (auto& c : components)
        if (c->updateSlot >= 0) engine.RefreshRunnable(*c);
    for (auto& c : children) c->RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
    if (activeSelf == active) return;
    bool was = ActiveInHierarchy();
    activeSelf = active;
    RefreshActiveInHierarchy();
    PropagateActiveChange(was);
}

// wasActive has to be read before the refresh, which overwrites the stored flag. Showing a child
// of a hidden parent leaves both values false, and nobody is notified.
void GameObject::PropagateActiveChange(bool wasActive) {
    bool now = ActiveInHierarchy();
    if (now != wasActive) engine.NotifyActivation(*this, now);
}

void GameObject::SetParent(GameObject* newParent, bool keepWorldPosition) {
    if (newParent == parent) return;
    for (GameObject* p = newParent; p; p = p->parent)
        if (p == this) return;  // never under our own descendant
    Vec3 world = transform.Position();
    bool was = ActiveInHierarchy();

    std::unique_ptr<GameObject> self;
    auto& from = parent ? parent->children : engine.roots;
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->get() == this) {
            self = std::move(*it);
            from.erase(it);
            break;
        }
    }
    // Not found in the list that should own it: leave before parent or any flag has changed.
    if (!self) return;
    parent = newParent;
    engine.layoutDirty = true;  // a filling element takes its new parent's size
    if (newParent) {
        newParent->children.push_back(std::move(self));
        survivesLoad = newParent->survivesLoad;
    } else {
        engine.roots.push_back(std::move(self));
    }
    // The position was read under the old parent and can only be restored once the new one is set.
    if (keepWorldPosition) transform.SetPosition(world);
    RefreshActiveInHierarchy();
    PropagateActiveChange(was);
}

GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto& c : at->children) {
            if (!c->destroyRequested && c->name == part) {
                next = c.get();
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        // For "a/b" the first pass takes "a" and leaves "b"; the second finds no slash and must
        // stop here, since npos + 1 wraps to 0 and would search for "b" again one level down.
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    // An empty path never leaves this object, and that counts as not found.
    return const_cast<GameObject*>(at == this ? nullptr : at);
}

GameObject* GameObject::FindDescendant(std::string_view n) const {
    for (auto& c : children) {
        if (c->destroyRequested) continue;
        if (c->name == n) return c.get();
        if (GameObject* g = c->FindDescendant(n)) return g;
    }
    return nullptr;
}

void GameObject::CollectHierarchy(std::vector<GameObject*>& out, bool activeOnly) {
    if (destroyRequested || (activeOnly && !activeSelf)) return;
    out.push_back(this);
    for (auto& c : children) c->CollectHierarchy(out, activeOnly);
}

void GameObject::DontDestroyOnLoad() {
    if (parent) SetParent(nullptr, true);
    survivesLoad = true;
    sceneName.clear();
    std::vector<GameObject*> all;
    CollectHierarchy(all);
    for (GameObject* o : all) {
        o->survivesLoad = true;
        o->sceneName.clear();
    }
}

void GameObject::AttachComponent(std::unique_ptr<Component> c, bool updates, bool lateUpdates) {
    c->gameObject = this;
    c->transform = &transform;
    Component& ref = *c;
    // Most objects carry a few components: one allocation instead of a growth per add.
    if (components.empty()) components.reserve(4);
    components.push_back(std::move(c));
    engine.OnComponentAdded(ref, updates, lateUpdates);
}

}  // namespace engine
