#pragma once
#include <cstddef>

namespace engine {

// Recycled memory for the many small things a scene makes and drops again
// (objects, components, sequence frames): freed blocks wait by size class for
// the next request of the same size instead of going back to the heap. Per
// thread; blocks freed while a thread ends go straight to the heap.
//
// What it is worth: under callgrind, drawing objects' child and component
// lists from it too took 50 simulated matches from 85.3M to 83.6M
// instructions (-2%). On its own, bench/engine's BM_SceneAllocations (a
// scene switch's 675 blocks made and dropped, heap against pool in one run,
// pinned to one core, 15 repetitions) gave medians of 51.6 and 70.2 us for
// the heap and 71.9 and 66.7 us for the pool on two cores of a loaded
// machine, with the pool's spread up to 79%: no difference that the noise
// does not cover. It stays for the instruction count above; a run on a quiet
// machine that shows no gain there either is reason to drop it.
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
