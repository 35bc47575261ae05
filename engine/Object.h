#pragma once
#include <memory>

namespace engine {

// Base of everything that lives in a scene. Its life token lets other code
// hold a Ref that turns null once the object is really gone, instead of a
// pointer that dangles.
class Object {
public:
    Object() = default;
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Made when the first Ref asks for it: most objects are never referred to that way.
    std::weak_ptr<char> LifeToken() const {
        if (!life) life = std::make_shared<char>(0);
        return life;
    }

private:
    mutable std::shared_ptr<char> life;
};

// A weak reference to a scene object or component: Get() is null once the
// target has been destroyed (at the end of the frame in which Destroy was asked).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr(target) {
        if (target) token = target->LifeToken();
    }
    T* Get() const { return ptr && !token.expired() ? ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    void Reset() { ptr = nullptr; token.reset(); }

private:
    T* ptr = nullptr;
    std::weak_ptr<char> token;
};

}  // namespace engine
