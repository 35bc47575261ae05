#pragma once
#include <typeinfo>
#include <unordered_map>

#include "engine/Component.h"

namespace engine {

// Whether a component is a T, remembered per dynamic type: a failing
// dynamic_cast walks the class tree comparing type names, and the scene
// lookups (FindObjectOfType, GetComponent) ask it of every component they pass.
template <class T>
bool IsA(const Component* c) {
    thread_local std::unordered_map<const std::type_info*, bool> known;
    const std::type_info* dynamicType = &typeid(*c);
    auto it = known.find(dynamicType);
    if (it != known.end()) return it->second;
    bool is = dynamic_cast<const T*>(c) != nullptr;
    known.emplace(dynamicType, is);
    return is;
}

// The T inside c, or null.
template <class T>
T* As(Component* c) {
    return c && IsA<T>(c) ? dynamic_cast<T*>(c) : nullptr;
}

}  // namespace engine
