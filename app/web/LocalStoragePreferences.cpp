/*
 * Loads and stores the preferences document as one localStorage text. Load tells three cases
 * apart: a refused read fails, a missing key is an empty success, and a text that does not decode
 * is moved to another key and reported as corrupt. Store encodes the whole map and replaces the
 * text in one write.
 */
#include "app/web/LocalStoragePreferences.h"

#include <cstdlib>

#include "app/web/WebBridge.h"

namespace web {

namespace {

// Reads a key: false when localStorage refused; has says whether it held anything.
bool Read(const std::string& key, std::string& text, bool& has) {
    char* value = nullptr;
    if (web_storage_get(key.c_str(), &value) != 0) return false;
    has = value != nullptr;
    text = value ? value : "";
    // The text has been copied by now, and freeing null does nothing, so a missing key needs no
    // case of its own.
    std::free(value);
    return true;
}

}  // namespace

std::string LocalStoragePreferences::Describe() const { return "localStorage \"" + key + "\""; }

engine::PreferenceStorage::Result LocalStoragePreferences::Load(engine::PreferenceMap& values) {
    values.clear();
    std::string text;
    bool has = false;
    if (!Read(key, text, has))
        return Result::Failure(Status::ReadFailed, Describe() + " cannot be read (storage is switched off or refused)");
    if (!has) return Result::Success();
    std::string error;
    if (engine::PreferenceStorage::Decode(text, values, error)) return Result::Success();
    // Decoding may have filled in some values before it failed; the caller must not get half a
    // document.
    values.clear();
    const std::string aside = AsideName(key, [](const std::string& name) {
        std::string existing;
        bool taken = false;
        return Read(name, existing, taken) && taken;
    });
    if (web_storage_set(aside.c_str(), text.c_str()) != 0) {
        // With no room to keep a copy, the text stays where it is and nothing
        // may be written over it.
        return Result::Failure(Status::ReadFailed,
                               Describe() + " holds an unusable document (" + error + ") that could not be set aside");
    }
    // Removed only once the copy is written, so the text exists under at least one key throughout.
    web_storage_remove(key.c_str());
    return Result::Failure(Status::Corrupt, Describe() + " " + error + "; moved it aside to \"" + aside + "\"");
}

engine::PreferenceStorage::Result LocalStoragePreferences::Store(const engine::PreferenceMap& values) {
    std::string text = Encode(values);
    if (web_storage_set(key.c_str(), text.c_str()) != 0)
        return Result::Failure(Status::WriteFailed,
                               Describe() + " refused the write (storage full, or not allowed here); nothing changed");
    return Result::Success();
}

}  // namespace web
