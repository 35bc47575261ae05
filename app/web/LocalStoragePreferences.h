#pragma once
#include <string>

#include "engine/PreferenceStorage.h"

namespace web {

// Keeps the stored preferences in the browser's localStorage, under one key,
// as the same document every other backend writes. A store replaces the
// whole text in one setItem, so it is all or nothing; a write the browser
// refuses (over quota, a private window, storage switched off) is reported
// as failed and what was stored before stays. A text that does not decode
// is set aside untouched under "<key>.corrupt-<UTC time>" and the run starts
// empty; when localStorage cannot be read at all the load fails, so nothing
// is ever written over what might still be there.
class LocalStoragePreferences : public engine::PreferenceStorage {
public:
    static constexpr const char* DefaultKey = "snakes-preferences";

    explicit LocalStoragePreferences(std::string key = DefaultKey) : key(std::move(key)) {}

    Result Load(engine::PreferenceMap& values) override;
    Result Store(const engine::PreferenceMap& values) override;
    std::string Describe() const override;

private:
    std::string key;
};

}  // namespace web
