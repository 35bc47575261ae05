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
class AnalyticsStore {
public:
    AnalyticsStore() = default;
    ~AnalyticsStore();
    AnalyticsStore(const AnalyticsStore&) = delete;
    AnalyticsStore& operator=(const AnalyticsStore&) = delete;

    // Opens (creating if needed) the database file; false with `error` set.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return db != nullptr; }
    // Writes every event of the batch or none; false with `error` set.
    bool Store(const AnalyticsBatch& batch, std::int64_t receivedAtMs, std::string& error);
    std::int64_t CountEvents() const;

private:
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
};

}  // namespace net
