#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/PreferenceStorage.h"

namespace engine {

// The stored preferences: text keys mapped to 32-bit integers or strings,
// kept by a PreferenceStorage across runs.
//
// Every change is written through at once, replacing the stored copy as a
// whole, and returns whether it was saved. A change that could not be saved
// is dropped from memory too, so what the game reads is always what is
// stored: a caller that gets false may retry, but must not act as if the
// value were kept.
//
// Keys are any non-empty text. Keys and string values that are not valid
// UTF-8 have their bad bytes replaced with U+FFFD, on writes and on reads
// alike, so a key finds the value it was written with. A read names its
// default: a missing key, an empty key, or a key that holds the other type
// gives the default (the last one with a log line naming the key).
//
// If the stored copy could not be read at start, the run begins on defaults
// and every write is refused, so the unreadable copy is never overwritten.
// Main thread only.
class Preferences {
public:
    explicit Preferences(std::unique_ptr<PreferenceStorage> storage);
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    int GetInt(std::string_view key, int defaultValue = 0) const;
    bool SetInt(std::string_view key, std::int32_t value);
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    bool SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    // True once the key is gone from the stored copy (also when it never was there).
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    // Writes everything again; true when the stored copy now matches memory.
    bool Save();
    // The same as Save: for callers that must know their data is on disk now.
    bool Flush() { return Save(); }

    // How the load at start went (Ok, Corrupt, ReadFailed).
    const PreferenceStorage::Result& LoadResult() const { return loadResult; }
    const PreferenceMap& Values() const { return values; }
    PreferenceStorage& Storage() { return *storage; }

private:
    // Writes next in place of the stored copy; adopts it only when saved.
    bool Commit(PreferenceMap next, std::string_view what);
    const PreferenceValue* Find(std::string_view key, std::string& repaired) const;

    std::unique_ptr<PreferenceStorage> storage;
    PreferenceMap values;
    PreferenceStorage::Result loadResult;
    bool writable = true;
};

}  // namespace engine
