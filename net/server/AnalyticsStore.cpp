/*
 * Keeps analytics events in an SQLite file that may have a size cap. Open sets up the connection,
 * the table, the page limit and one prepared INSERT, which later batches share. StoreCapped drives
 * the rest: it tries Insert, and when SQLite reports the database full it either refuses the batch
 * or calls DropOldest and tries once more. Insert ends its transaction on each way out, so the
 * next batch can begin a new one. UsedBytes and CountEvents read the state of the file and give 0
 * while no database is open.
 */
#include "net/server/AnalyticsStore.h"

#include <sqlite3.h>

#include <algorithm>

namespace net {

// The statement goes first: sqlite3_close refuses to close a connection that still has unfinalized
// statements.
AnalyticsStore::~AnalyticsStore() {
    if (insert) sqlite3_finalize(insert);
    if (db) sqlite3_close(db);
}

// A second call on an open store returns true and ignores the new path and limit. Each failure
// closes the handle and sets `db` back to null, so IsOpen stays false and Open can be tried again.
bool AnalyticsStore::Open(const std::string& path, std::string& error, Cap limit) {
    if (db) return true;
    cap = limit;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it carries the error text and
        // has to be closed. It is null when there was no memory for it.
        error = std::string("cannot open analytics database: ") + (db ? sqlite3_errmsg(db) : "out of memory");
        if (db) sqlite3_close(db);
        db = nullptr;
        return false;
    }
    // A lock held by another connection is waited for up to 2 seconds before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 2000);
    // `id` is SQLite's row id, and a new row gets one more than the largest in the table, so the
    // order of ids is the order of arrival. DropOldest relies on that.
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
    if (cap.maxBytes > 0) {
        // The page limit holds on this connection only: set at every open.
        sqlite3_stmt* q = nullptr;
        std::int64_t pageSize = 4096;
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        // With 4096-byte pages a cap of 10485760 bytes gives 2560 pages. A cap of 20000 bytes
        // would give 4 and is raised to 8, so that the schema and a few rows have room.
        std::int64_t pages = std::max<std::int64_t>(8, static_cast<std::int64_t>(cap.maxBytes) / pageSize);
        std::string pragma = "PRAGMA max_page_count=" + std::to_string(pages);
        sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    }
    const char* sql = "INSERT INTO events(received_at, install_id, event, ts, params) VALUES(?1, ?2, ?3, ?4, ?5)";
    // Prepared after the schema has run, because SQLite resolves the table's name here.
    if (sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) != SQLITE_OK) {
        error = std::string("cannot prepare the insert: ") + sqlite3_errmsg(db);
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    return true;
}

// With 5000 events kept and a batch of 20, a full database loses its 500 oldest; with 90 kept it
// loses 20, the size of the batch. The delete is committed before the second Insert, so those
// events stay gone even if that attempt fails. `error` may still hold the first attempt's text
// after a successful retry, so it has a meaning just when the outcome is not Stored.
AnalyticsStore::Outcome AnalyticsStore::StoreCapped(const AnalyticsBatch& batch, std::int64_t receivedAtMs,
                                                    std::string& error) {
    if (!db) {
        error = "analytics database is not open";
        return Outcome::Failed;
    }
    bool full = false;
    if (Insert(batch, receivedAtMs, error, full)) return Outcome::Stored;
    if (!full) return Outcome::Failed;
    if (!cap.dropOldest) {
        error = "the analytics database is full";
        return Outcome::Full;
    }
    // A tenth of what is kept goes at once, so a full database is not
    // trimmed again on every batch.
    std::size_t drop = std::max<std::size_t>(batch.Events().size(), static_cast<std::size_t>(CountEvents() / 10));
    // When DropOldest fails, `full` is still true from the first attempt and the outcome is Full.
    if (!DropOldest(drop) || !Insert(batch, receivedAtMs, error, full)) {
        if (full) error = "the analytics database is full";
        return full ? Outcome::Full : Outcome::Failed;
    }
    return Outcome::Stored;
}

bool AnalyticsStore::Insert(const AnalyticsBatch& batch, std::int64_t receivedAtMs, std::string& error, bool& full) {
    full = false;
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = std::string("cannot begin: ") + sqlite3_errmsg(db);
        return false;
    }
    for (const AnalyticsBatch::Event& e : batch.Events()) {
        // The statement still stands at the end of the previous row; SQLite refuses new bindings
        // until it is reset.
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        sqlite3_bind_int64(insert, 1, receivedAtMs);
        sqlite3_bind_text(insert, 2, batch.InstallId().data(), static_cast<int>(batch.InstallId().size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, e.name.data(), static_cast<int>(e.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, e.ts);
        sqlite3_bind_text(insert, 5, e.paramsJson.data(), static_cast<int>(e.paramsJson.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(insert);
        if (rc != SQLITE_DONE) {
            // Sets lack of space apart from other errors, as StoreCapped makes room for this one
            // alone.
            full = rc == SQLITE_FULL;
            error = std::string("cannot store an event: ") + sqlite3_errmsg(db);
            sqlite3_reset(insert);
            // SQLite may already have rolled back by itself after a full database. The command
            // then fails without effect, which is why its result is not looked at.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    sqlite3_reset(insert);
    int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // A failed commit can leave the transaction open, and the next BEGIN would then fail, hence
    // the rollback below.
    if (rc != SQLITE_OK) {
        full = rc == SQLITE_FULL;
        error = std::string("cannot commit: ") + sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

// Deletes the `atLeast` lowest ids, or all rows if there are fewer. Deleting nothing counts as
// failure, so StoreCapped does not retry an insert that has gained no room.
bool AnalyticsStore::DropOldest(std::size_t atLeast) {
    sqlite3_stmt* q = nullptr;
    const char* sql = "DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY id LIMIT ?1)";
    if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_int64(q, 1, static_cast<std::int64_t>(atLeast));
    bool done = sqlite3_step(q) == SQLITE_DONE && sqlite3_changes(db) > 0;
    sqlite3_finalize(q);
    return done;
}

std::uint64_t AnalyticsStore::UsedBytes() const {
    if (!db) return 0;
    auto number = [this](const char* pragma) {
        sqlite3_stmt* q = nullptr;
        std::int64_t n = 0;
        if (sqlite3_prepare_v2(db, pragma, -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
            n = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        return n;
    };
    // Pages freed by DropOldest stay in the file on the free list, so they are taken off: 100
    // pages with 30 free at 4096 bytes give 286720.
    std::int64_t pages = number("PRAGMA page_count") - number("PRAGMA freelist_count");
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, pages) * number("PRAGMA page_size"));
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
