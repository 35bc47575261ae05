#pragma once
#include <string>

namespace engine {
class Preferences;
}

// The device's unique identifier as the game uses it: a random id made once
// per installation from the operating system's entropy and kept in the
// stored preferences. It is never derived from the hardware or the machine.
class InstallationId {
public:
    static constexpr const char* PrefKey = "installation_id";

    // The stored id, made and stored on first use. A stored value that is not
    // an id of this form (32 lowercase hex digits) is replaced.
    static std::string Get(engine::Preferences& prefs);
    // A fresh id.
    static std::string Make();
    static bool IsWellFormed(const std::string& id);
};
