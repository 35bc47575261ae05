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

}  // namespace engine
