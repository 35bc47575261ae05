#include "net/server/AnalyticsStore.h"

#include <sqlite3.h>

namespace net {

AnalyticsStore::~AnalyticsStore() {
    if (insert) sqlite3_finalize(insert);
    if (db) sqlite3_close(db);
}

bool AnalyticsStore::Open(const std::string& path, std::string& error) {
    if (db) return true;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = std::string("cannot open analytics database: ") + (db ? sqlite3_errmsg(db) : "out of memory");
        if (db) sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, received_at INTEGER, install_id TEXT, "
        "event TEXT, ts INTEGER, params TEXT);";
    char* message = nullptr;
    if (sqlite3_exec(db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = std::string("cannot create the events table: ") + (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    const char* sql = "INSERT INTO events(received_at, install_id, event, ts, params) VALUES(?1, ?2, ?3, ?4, ?5)";
    if (sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) != SQLITE_OK) {
        error = std::string("cannot prepare the insert: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    return true;
}

bool AnalyticsStore::Store(const AnalyticsBatch& batch, std::int64_t receivedAtMs, std::string& error) {
    if (!db) {
        error = "analytics database is not open";
        return false;
    }
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = std::string("cannot begin: ") + sqlite3_errmsg(db);
        return false;
    }
    for (const AnalyticsBatch::Event& e : batch.Events()) {
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        sqlite3_bind_int64(insert, 1, receivedAtMs);
        sqlite3_bind_text(insert, 2, batch.InstallId().data(), static_cast<int>(batch.InstallId().size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, e.name.data(), static_cast<int>(e.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, e.ts);
        sqlite3_bind_text(insert, 5, e.paramsJson.data(), static_cast<int>(e.paramsJson.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            error = std::string("cannot store an event: ") + sqlite3_errmsg(db);
            sqlite3_reset(insert);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    sqlite3_reset(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = std::string("cannot commit: ") + sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

std::int64_t AnalyticsStore::CountEvents() const {
    if (!db) return 0;
    sqlite3_stmt* count = nullptr;
    std::int64_t n = 0;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM events", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        n = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    return n;
}

}  // namespace net
