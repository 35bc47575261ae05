#include "engine/SmallPool.h"

#include <new>

namespace engine {
namespace {

constexpr std::size_t Step = 32;
constexpr std::size_t Classes = 32;  // blocks up to 1 KB
constexpr std::size_t KeptPerClass = 512;

thread_local bool poolGone = false;

// Free blocks are chained through their own first bytes.
struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    FreeBlock* free[Classes] = {};
    std::size_t kept[Classes] = {};
    ~Pool() {
        poolGone = true;
        for (FreeBlock* head : free)
            while (head) {
                FreeBlock* next = head->next;
                ::operator delete(head);
                head = next;
            }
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
        if (FreeBlock* head = pool->free[c - 1]) {
            pool->free[c - 1] = head->next;
            --pool->kept[c - 1];
            return head;
        }
    }
    // Whole classes, so that any later request of the class can reuse the block.
    return ::operator new(c * Step);
}

void SmallPool::Free(void* block, std::size_t size) noexcept {
    if (!block) return;
    std::size_t c = ClassOf(size);
    Pool* pool = c > 0 && c <= Classes ? ThisThreadsPool() : nullptr;
    if (pool && pool->kept[c - 1] < KeptPerClass) {
        auto* b = static_cast<FreeBlock*>(block);
        b->next = pool->free[c - 1];
        pool->free[c - 1] = b;
        ++pool->kept[c - 1];
        return;
    }
    ::operator delete(block);
}

}  // namespace engine
