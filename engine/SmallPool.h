#pragma once
#include <cstddef>

namespace engine {

// Recycled memory for the many small things a scene makes and drops again
// (objects, components, sequence frames): freed blocks wait by size class for
// the next request of the same size instead of going back to the heap. Per
// thread; blocks freed while a thread ends go straight to the heap.
class SmallPool {
public:
    static void* Allocate(std::size_t size);
    // size must be the size the block was allocated with.
    static void Free(void* block, std::size_t size) noexcept;
};

// An allocator drawing on SmallPool, for the short lists every scene object
// keeps (its children, its components).
template <class T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(SmallPool::Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { SmallPool::Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const PoolAllocator<U>&) const noexcept { return false; }
};

}  // namespace engine
