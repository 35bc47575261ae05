#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/SmallPool.h"
#include "engine/Transform.h"

namespace engine {

class Component;
class Engine;
class GameObject;

// The objects of one name (or tag) in the engine's index, oldest first.
// version moves on whenever the answer of a lookup by that name could
// change: an object of the name comes or goes, or one of them is shown,
// hidden or marked for destruction.
struct NamedObjects {
    std::vector<GameObject*> objects;
    uint64_t version = 0;
};

// A named object of a scene: a placement, components and children. The parent
// owns its children; an object is destroyed with Engine::Destroy, which takes
// effect at the end of the frame, never while a list is being walked.
class GameObject : public Object {
public:
    using ObjectList = std::vector<std::unique_ptr<GameObject>, PoolAllocator<std::unique_ptr<GameObject>>>;
    using ComponentList = std::vector<std::unique_ptr<Component>, PoolAllocator<std::unique_ptr<Component>>>;

    GameObject(Engine& engine, std::string name);
    ~GameObject() override;
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    Transform transform;

    const std::string& Name() const { return name; }
    void SetName(std::string newName);
    const std::string& Tag() const { return tag; }
    void SetTag(std::string newTag);

    bool ActiveSelf() const { return activeSelf; }
    // Kept up to date by SetActive and SetParent: read every frame for every updating component.
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool active);

    // Multiplies the alpha of everything drawn by this object and its children.
    float alpha = 1;

    GameObject* Parent() const { return parent; }
    const ObjectList& Children() const { return children; }
    // Moves this object under a new parent (null: to the root of its scene).
    // With keepWorldPosition the object stays where it is on screen.
    void SetParent(GameObject* newParent, bool keepWorldPosition = false);
    // A direct child by name, or a descendant by a path "A/B/C".
    GameObject* FindChild(std::string_view pathOrName) const;
    // The first descendant (depth-first) with this name.
    GameObject* FindDescendant(std::string_view name) const;
    // This object and all descendants, parents before children.
    void CollectHierarchy(std::vector<GameObject*>& out, bool activeOnly = false);

    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    const ComponentList& Components() const { return components; }

    Engine& GetEngine() const { return engine; }
    bool IsDestroyRequested() const { return destroyRequested; }
    // Marks this root object to survive scene loads.
    void DontDestroyOnLoad();
    bool SurvivesSceneLoad() const { return survivesLoad; }
    // Marks this root object as content that a reload of its own scene keeps
    // (content nothing in the scene changes, such as a board's squares): the
    // scene's builder finds it in place and builds only the rest, and after
    // the build it comes last among the roots, so a builder that makes it
    // last gets the same order fresh and reloaded. Loading any other scene
    // discards it as usual.
    void KeepOnSceneReload() { keptOnReload = true; }
    bool KeptOnSceneReload() const { return keptOnReload; }
    // The scene this object was created in ("" for objects kept across loads).
    const std::string& SceneName() const { return sceneName; }

private:
    friend class Engine;
    void AttachComponent(std::unique_ptr<Component> c, bool updates, bool lateUpdates);
    void PropagateActiveChange(bool wasActive);
    // Recomputes activeInHierarchy here and below, from the parent's.
    void RefreshActiveInHierarchy();

    Engine& engine;
    std::string name;
    std::string tag;
    std::string sceneName;
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool destroyRequested = false;
    bool survivesLoad = false;
    bool keptOnReload = false;
    GameObject* parent = nullptr;
    // This object's lists in the engine's name and tag indexes (their map
    // nodes never move), so leaving them costs no hashing.
    NamedObjects* nameList = nullptr;
    NamedObjects* tagList = nullptr;
    ObjectList children;
    ComponentList components;
};

}  // namespace engine

#include "engine/Component.h"
#include "engine/TypeTest.h"

namespace engine {

namespace detail {
// True when T declares its own Update, so only such components join the
// per-frame list (a board of a hundred squares costs nothing per frame).
template <class T>
constexpr bool OverridesUpdate = !std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>;
template <class T>
constexpr bool OverridesLateUpdate =
    !std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>;
}  // namespace detail

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    raw->classIndex = detail::ClassIndexOf<T>();
    AttachComponent(std::move(c), detail::OverridesUpdate<T>, detail::OverridesLateUpdate<T>);
    return raw;
}

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components)
        if (T* t = As<T>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components)
        if (T* t = As<T>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (auto& child : children)
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->Parent())
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

}  // namespace engine
