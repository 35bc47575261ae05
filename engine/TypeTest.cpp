/*
 * Keeps a per-thread table of type-test answers, which KnownTypeTest reads and RememberTypeTest
 * fills, both doing without it once the thread has destroyed it.
 */
#include "engine/TypeTest.h"

#include <cstdint>
#include <unordered_map>

namespace engine::detail {
namespace {

struct PairHash {
    std::size_t operator()(const std::pair<const void*, const void*>& p) const noexcept {
        auto a = reinterpret_cast<std::uintptr_t>(p.first), b = reinterpret_cast<std::uintptr_t>(p.second);
        return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull ^ (b + (a << 6) + (a >> 2)));
    }
};

// Once a thread's table is gone (the thread is ending), lookups fall back to
// dynamic_cast: objects destroyed late may still ask.
thread_local bool tableGone = false;

struct Table {
    std::unordered_map<std::pair<const void*, const void*>, bool, PairHash> known;
    ~Table() { tableGone = true; }
};

Table* ThisThreadsTable() {
    // The flag is a plain bool with no destructor, so it can still be read after the table's own
    // destructor has set it.
    if (tableGone) return nullptr;
    thread_local Table table;
    return &table;
}

}  // namespace

// Returns 1 for yes, 0 for no and -1 when nothing is remembered or the table is gone.
int KnownTypeTest(const std::type_info& target, const std::type_info& dynamicType) {
    Table* t = ThisThreadsTable();
    if (!t) return -1;
    auto it = t->known.find({&target, &dynamicType});
    return it == t->known.end() ? -1 : (it->second ? 1 : 0);
}

void RememberTypeTest(const std::type_info& target, const std::type_info& dynamicType, bool is) {
    if (Table* t = ThisThreadsTable()) t->known.emplace(std::make_pair(&target, &dynamicType), is);
}

}  // namespace engine::detail
