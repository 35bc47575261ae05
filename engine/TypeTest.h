#pragma once
#include <typeinfo>

#include "engine/Component.h"

namespace engine {

// Whether a component is a T, remembered per dynamic type: a failing
// dynamic_cast walks the class tree comparing type names, and the scene
// lookups (FindObjectOfType, GetComponent) ask it of every component they pass.
// The answers sit in a small fixed table per T and thread (a scene has a few
// dozen component classes); past its size the question is simply asked again.
namespace detail {
struct TypeAnswers {
    static constexpr int Size = 48;
    const std::type_info* type[Size];
    bool is[Size];
    int count;
};
}  // namespace detail

template <class T>
bool IsA(const Component* c) {
    using Answers = detail::TypeAnswers;
    // Trivially destructible, so it can be asked even while the thread ends.
    thread_local Answers answers{};
    const std::type_info* dynamicType = &typeid(*c);
    for (int i = 0; i < answers.count; ++i)
        if (answers.type[i] == dynamicType) return answers.is[i];
    bool is = dynamic_cast<const T*>(c) != nullptr;
    if (answers.count < Answers::Size) {
        answers.type[answers.count] = dynamicType;
        answers.is[answers.count] = is;
        ++answers.count;
    }
    return is;
}

// The T inside c, or null.
template <class T>
T* As(Component* c) {
    return c && IsA<T>(c) ? dynamic_cast<T*>(c) : nullptr;
}

}  // namespace engine
