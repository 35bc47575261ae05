#include "engine/SmallPool.h"

#include <new>

// Under AddressSanitizer every block comes from the heap and goes back to
// it: a block kept for reuse would hide a use after free (an object, a list
// or a sequence frame used once it is gone) from the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define SMALL_POOL_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SMALL_POOL_HEAP_ONLY 1
#endif
#endif

namespace engine {
namespace {

constexpr std::size_t Step = 32;
constexpr std::size_t Classes = 32;  // blocks up to 1 KB
constexpr std::size_t KeptPerClass = 512;

// Free blocks are chained through their own first bytes.
struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so a thread reaches its lists without a guard on every call.
struct Lists {
    FreeBlock* free[Classes];
    std::size_t kept[Classes];
    bool reaperSet;
    // The thread is ending, or the benchmark asked for the heap alone:
    // blocks go straight back to the heap.
    bool gone;
};
thread_local Lists lists{};

void ReturnKept() {
    for (std::size_t c = 0; c < Classes; ++c) {
        while (FreeBlock* head = lists.free[c]) {
            lists.free[c] = head->next;
            ::operator delete(head);
        }
        lists.kept[c] = 0;
    }
}

#ifndef SMALL_POOL_HEAP_ONLY
// Hands the kept blocks back to the heap when the thread ends.
struct Reaper {
    ~Reaper() {
        lists.gone = true;
        ReturnKept();
    }
};

void SetReaper() {
    lists.reaperSet = true;
    thread_local Reaper reaper;
    (void)reaper;
}

std::size_t ClassOf(std::size_t size) { return (size + Step - 1) / Step; }
#endif

}  // namespace

#ifdef SMALL_POOL_HEAP_ONLY
void* SmallPool::Allocate(std::size_t size) { return ::operator new(size); }
void SmallPool::Free(void* block, std::size_t) noexcept { ::operator delete(block); }
#else
void* SmallPool::Allocate(std::size_t size) {
    std::size_t c = ClassOf(size);
    if (c == 0 || c > Classes) return ::operator new(size);
    if (FreeBlock* head = lists.free[c - 1]) {
        lists.free[c - 1] = head->next;
        --lists.kept[c - 1];
        return head;
    }
    // Whole classes, so that any later request of the class can reuse the block.
    return ::operator new(c * Step);
}

void SmallPool::Free(void* block, std::size_t size) noexcept {
    if (!block) return;
    std::size_t c = ClassOf(size);
    if (c > 0 && c <= Classes && !lists.gone && lists.kept[c - 1] < KeptPerClass) {
        if (!lists.reaperSet) SetReaper();
        auto* b = static_cast<FreeBlock*>(block);
        b->next = lists.free[c - 1];
        lists.free[c - 1] = b;
        ++lists.kept[c - 1];
        return;
    }
    ::operator delete(block);
}

#endif

void SmallPool::UseHeapOnly(bool on) {
    // With the lists empty every request misses them and takes a whole class
    // from the heap, so blocks made either way may be freed either way.
    ReturnKept();
    lists.gone = on;
}

}  // namespace engine
