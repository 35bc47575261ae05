#include "engine/SmallPool.h"

#include <new>
#include <vector>

namespace engine {
namespace {

constexpr std::size_t Step = 32;
constexpr std::size_t Classes = 32;  // blocks up to 1 KB
constexpr std::size_t KeptPerClass = 512;

thread_local bool poolGone = false;

struct Pool {
    std::vector<void*> free[Classes];
    ~Pool() {
        poolGone = true;
        for (auto& list : free)
            for (void* p : list) ::operator delete(p);
    }
};

Pool* ThisThreadsPool() {
    if (poolGone) return nullptr;
    thread_local Pool pool;
    return &pool;
}

std::size_t ClassOf(std::size_t size) { return (size + Step - 1) / Step; }

}  // namespace

void* SmallPool::Allocate(std::size_t size) {
    std::size_t c = ClassOf(size);
    if (c == 0 || c > Classes) return ::operator new(size);
    if (Pool* pool = ThisThreadsPool()) {
        auto& list = pool->free[c - 1];
        if (!list.empty()) {
            void* p = list.back();
            list.pop_back();
            return p;
        }
    }
    // Whole classes, so that any later request of the class can reuse the block.
    return ::operator new(c * Step);
}

void SmallPool::Free(void* block, std::size_t size) noexcept {
    if (!block) return;
    std::size_t c = ClassOf(size);
    Pool* pool = c > 0 && c <= Classes ? ThisThreadsPool() : nullptr;
    if (pool && pool->free[c - 1].size() < KeptPerClass) {
        pool->free[c - 1].push_back(block);
        return;
    }
    ::operator delete(block);
}

}  // namespace engine
