#pragma once
#include <cstdint>
#include <string>

#include "net/server/AnalyticsBatch.h"

struct sqlite3;
struct sqlite3_stmt;

namespace net {

// Stores analytics events in SQLite, table
// events(id INTEGER PRIMARY KEY, received_at INTEGER, install_id TEXT,
//        event TEXT, ts INTEGER, params TEXT)
// A batch is written in one transaction with bound parameters only.
//
// The database file has a size cap (SQLite's page limit): when a batch does
// not fit, either the oldest events are deleted to make room (their pages
// are reused, the file does not grow) or the batch is refused. Not
// thread-safe: one thread uses a store (the analytics writer's).
struct AnalyticsCap {
    std::uint64_t maxBytes = 0;  // 0: no cap
    bool dropOldest = true;  // false: refuse new batches when full
};

class AnalyticsStore {
public:
    using Cap = AnalyticsCap;
    enum class Outcome { Stored, Full, Failed };

    AnalyticsStore() = default;
    ~AnalyticsStore();
    AnalyticsStore(const AnalyticsStore&) = delete;
    AnalyticsStore& operator=(const AnalyticsStore&) = delete;

    // Opens (creating if needed) the database file; false with `error` set.
    bool Open(const std::string& path, std::string& error, Cap cap = {});
    bool IsOpen() const { return db != nullptr; }
    // Writes every event of the batch or none; false with `error` set.
    bool Store(const AnalyticsBatch& batch, std::int64_t receivedAtMs, std::string& error) {
        return StoreCapped(batch, receivedAtMs, error) == Outcome::Stored;
    }
    // The same, telling a batch refused for the cap (Full) from a failure.
    Outcome StoreCapped(const AnalyticsBatch& batch, std::int64_t receivedAtMs, std::string& error);
    std::int64_t CountEvents() const;
    // Bytes of the database file in use (pages that hold data).
    std::uint64_t UsedBytes() const;

private:
    bool Insert(const AnalyticsBatch& batch, std::int64_t receivedAtMs, std::string& error, bool& full);
    bool DropOldest(std::size_t atLeast);

    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    Cap cap;
};

}  // namespace net
