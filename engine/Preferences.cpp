/*
 * Serves reads from a map in memory and passes changes on to the storage backend. The constructor
 * loads that map once and decides from the load's status whether this run may write at all. Reads
 * go through Find, which looks up the normalised key and leaves the type check to the getter.
 * Setters and deletes build a changed copy of the map and hand it to Commit, the one place that
 * calls Store and then swaps the new map in.
 */
#include "engine/Preferences.h"

#include <utility>

#include "engine/Log.h"
#include "engine/Utf8.h"

namespace engine {
namespace {

std::string Quote(std::string_view text) { return "\"" + Log::Escape(text) + "\""; }

// The key a value is kept under: the text itself, or its repaired form.
std::string_view NormalKey(std::string_view key, std::string& scratch) {
    // The result points into key or into scratch, so both must outlive it. Valid keys are not
    // copied.
    if (utf8::IsValid(key)) return key;
    scratch = utf8::Repair(key);
    return scratch;
}

}  // namespace

Preferences::Preferences(std::unique_ptr<PreferenceStorage> s) : storage(std::move(s)) {
    // Without a backend the preferences still work, but last only as long as the memory disk.
    if (!storage) storage = std::make_unique<MemoryPreferenceStorage>();
    loadResult = storage->Load(values);
    switch (loadResult.status) {
        case PreferenceStorage::Status::Ok:
            if (!loadResult.message.empty()) Log::Warning("Preferences: ", loadResult.message);
            break;
        case PreferenceStorage::Status::Corrupt:
            // Drops whatever a failed load may have left in the map.
            values.clear();
            Log::Warning("Preferences: ", loadResult.message, "; starting on defaults");
            break;
        case PreferenceStorage::Status::ReadFailed:
        case PreferenceStorage::Status::WriteFailed:
            values.clear();
            writable = false;
            Log::Error("Preferences: ", loadResult.message,
                       "; starting on defaults, and nothing will be saved in this run");
            break;
    }
}

// The pointer leads into values, so it must not be kept across a Commit, which replaces the map.
const PreferenceValue* Preferences::Find(std::string_view key, std::string& scratch) const {
    auto it = values.find(NormalKey(key, scratch));
    return it == values.end() ? nullptr : &it->second;
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
    if (key.empty()) {
        Log::Warning("Preferences: GetInt with an empty key gives its default ", defaultValue);
        return defaultValue;
    }
    std::string scratch;
    const PreferenceValue* value = Find(key, scratch);
    if (!value) return defaultValue;
    if (const auto* number = std::get_if<std::int32_t>(value)) return *number;
    Log::Warning("Preferences: ", Quote(key), " holds a string, not an int; using the default ", defaultValue);
    return defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
    if (key.empty()) {
        Log::Warning("Preferences: GetString with an empty key gives its default");
        return std::string(defaultValue);
    }
    std::string scratch;
    const PreferenceValue* value = Find(key, scratch);
    if (!value) return std::string(defaultValue);
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    Log::Warning("Preferences: ", Quote(key), " holds an int, not a string; using the default ",
                 Quote(defaultValue));
    return std::string(defaultValue);
}

bool Preferences::HasKey(std::string_view key) const {
    std::string scratch;
    return !key.empty() && Find(key, scratch) != nullptr;
}

bool Preferences::SetInt(std::string_view key, std::int32_t value) {
    if (key.empty()) {
        Log::Error("Preferences: SetInt with an empty key is refused");
        return false;
    }
    std::string scratch;
    std::string stored(NormalKey(key, scratch));
    auto it = values.find(stored);
    // The comparison covers the type too: 5 over a stored 5 returns here without a store, while 5
    // over the string "5" goes on and changes the key's type.
    if (writable && it != values.end() && it->second == PreferenceValue(value)) return true;
    PreferenceMap next = values;
    next[stored] = value;
    return Commit(std::move(next), Quote(stored));
}

bool Preferences::SetString(std::string_view key, std::string_view value) {
    if (key.empty()) {
        Log::Error("Preferences: SetString with an empty key is refused");
        return false;
    }
    std::string scratch;
    std::string stored(NormalKey(key, scratch));
    // Repaired before the comparison, so writing the same malformed text twice matches what was
    // kept the first time and skips the second store.
    PreferenceValue text(utf8::Repair(value));
    auto it = values.find(stored);
    if (writable && it != values.end() && it->second == text) return true;
    PreferenceMap next = values;
    next[stored] = std::move(text);
    return Commit(std::move(next), Quote(stored));
}

bool Preferences::DeleteKey(std::string_view key) {
    // No entry can have an empty key, so there is nothing to remove. In a run that may not write
    // the answer is false, because the stored copy was never read.
    if (key.empty()) return writable;
    std::string scratch;
    std::string stored(NormalKey(key, scratch));
    if (values.find(stored) == values.end()) return writable;
    PreferenceMap next = values;
    next.erase(stored);
    return Commit(std::move(next), Quote(stored));
}

// Stores even when the map is already empty.
bool Preferences::DeleteAll() { return Commit(PreferenceMap(), "the deletion of every key"); }

bool Preferences::Save() { return Commit(values, "the preferences"); }

bool Preferences::Commit(PreferenceMap next, std::string_view what) {
    if (!writable) {
        Log::Error("Preferences: not saving ", what, ": the stored copy in ", Quote(storage->Describe()),
                   " could not be read at start and is kept as it is");
        return false;
    }
    PreferenceStorage::Result result = storage->Store(next);
    if (!result.Ok()) {
        Log::Error("Preferences: could not save ", what, ": ", result.message);
        return false;
    }
    if (!result.message.empty()) Log::Warning("Preferences: ", result.message);
    // Adopted only after the store succeeded: if changing 12 to 13 fails, the return above leaves
    // 12 in values.
    values = std::move(next);
    return true;
}

}  // namespace engine
