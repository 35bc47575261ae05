/*
 * Supplies the installation's random id: Get returns the stored one if it is well formed, and
 * otherwise makes, stores and returns a new one.
 */
#include "services/InstallationId.h"

#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Random.h"

std::string InstallationId::Make() {
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int half = 0; half < 2; ++half) {
        // Each 64-bit half gives 16 digits, lowest four bits first, so bits ending in 0x2f begin
        // with "f2".
        uint64_t bits = engine::Random::OsEntropy();
        for (int i = 0; i < 16; ++i) {
            id += digits[bits & 0xF];
            bits >>= 4;
        }
    }
    return id;
}

bool InstallationId::IsWellFormed(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string InstallationId::Get(engine::Preferences& prefs) {
    std::string id = prefs.GetString(PrefKey, "");
    if (IsWellFormed(id)) return id;
    if (!id.empty()) engine::Log::Warning("InstallationId: the stored id is malformed; a new one is made");
    id = Make();
    // A failed store still returns a usable id, but the next Get will make a different one.
    if (!prefs.SetString(PrefKey, id))
        engine::Log::Warning("InstallationId: the new id could not be stored and will be made again");
    return id;
}
