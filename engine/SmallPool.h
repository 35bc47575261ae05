#pragma once
#include <cstddef>

namespace engine {

// Recycled memory for the many small things a scene makes and drops again
// (objects, components, their child and component lists, sequence frames):
// freed blocks wait by size class for the next request of the same size
// instead of going back to the heap. Per thread; blocks freed while a thread
// ends go straight to the heap.
//
// Why not the heap: bench/game/pool_bench switches to the match scene and
// plays simulated matches with the pool and with the heap (UseHeapOnly) in
// one binary. Under callgrind a scene switch took 539k instructions against
// 833k (-35%), and a simulated match, which resets a scene of the rules
// instead of building one, 224k against 244k (-8%); the heap's counts
// include the pool's own call in front of it, 2 to 3%. Most of the heap's
// cost on a switch is malloc's slow path: glibc keeps seven free blocks of
// a size per thread, and a scene drops hundreds of a few sizes at once.
// Timed, pinned to one core, 30 repetitions interleaved on a machine loaded
// to a load average of about 30 on 15 cores: medians of 0.97 against 1.52 ms
// of CPU for 20 switches (spread, as coefficient of variation, 13 and 10%),
// 0.365 against 0.390 ms for 20 matches (15 and 12%, so within the noise).
// A change that makes scenes allocate differently should run it again.
class SmallPool {
public:
    static void* Allocate(std::size_t size);
    // size must be the size the block was allocated with.
    static void Free(void* block, std::size_t size) noexcept;
    // For the benchmark that compares the pool with the heap in one run:
    // while on, this thread's blocks come from the heap and go back to it
    // (the kept ones are returned at once). It costs the pool nothing: the
    // flag is the one a thread that is ending sets.
    static void UseHeapOnly(bool on);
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
