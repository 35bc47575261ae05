#pragma once
#include <atomic>
#include <cstdint>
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

// Answers by class index: 0 not asked yet, 1 no, 2 yes.
struct IndexedAnswers {
    static constexpr uint32_t Size = 256;
    unsigned char answer[Size];
};

inline std::atomic<uint32_t> nextClassIndex{1};

// The index of a component class, the same on every thread.
template <class T>
uint32_t ClassIndexOf() {
    static const uint32_t index = nextClassIndex++;
    return index;
}
}  // namespace detail

template <class T>
bool IsA(const Component* c) {
    const uint32_t k = c->ClassIndex();
    if (k > 0 && k < detail::IndexedAnswers::Size) {
        thread_local detail::IndexedAnswers byIndex{};
        unsigned char a = byIndex.answer[k];
        if (a) return a == 2;
        bool is = dynamic_cast<const T*>(c) != nullptr;
        byIndex.answer[k] = is ? 2 : 1;
        return is;
    }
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
