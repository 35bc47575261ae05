#pragma once
#include <typeinfo>

#include "engine/Component.h"

namespace engine {

namespace detail {
// What is known of "is a component of this dynamic type a target?":
// 1 yes, 0 no, -1 not asked yet (or the thread is ending).
int KnownTypeTest(const std::type_info& target, const std::type_info& dynamicType);
void RememberTypeTest(const std::type_info& target, const std::type_info& dynamicType, bool is);
}  // namespace detail

// Whether a component is a T, remembered per dynamic type: a failing
// dynamic_cast walks the class tree comparing type names, and the scene
// lookups (FindObjectOfType, GetComponent) ask it of every component they pass.
template <class T>
bool IsA(const Component* c) {
    const std::type_info& dynamicType = typeid(*c);
    // The same question comes in runs (every token, every square): the last answer first.
    thread_local const std::type_info* lastType = nullptr;
    thread_local bool lastAnswer = false;
    if (lastType == &dynamicType) return lastAnswer;
    int known = detail::KnownTypeTest(typeid(T), dynamicType);
    if (known >= 0) {
        lastType = &dynamicType;
        lastAnswer = known == 1;
        return lastAnswer;
    }
    if (known >= 0) return known == 1;
    bool is = dynamic_cast<const T*>(c) != nullptr;
    detail::RememberTypeTest(typeid(T), dynamicType, is);
    lastType = &dynamicType;
    lastAnswer = is;
    return is;
}

// The T inside c, or null.
template <class T>
T* As(Component* c) {
    return c && IsA<T>(c) ? dynamic_cast<T*>(c) : nullptr;
}

}  // namespace engine
