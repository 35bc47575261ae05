/*
 * Turns an optional profile name, a caller's folder and a reader of environment variables into one
 * path string, without touching the disk. Resolve checks the profile first, then takes the first
 * source that yields a base folder, and last appends the profile's sub-folder. Failures come back
 * as text in the result, not as exceptions.
 */
#include "engine/DataDirectory.h"

#include <cstdlib>

#include "engine/Log.h"

namespace engine {
namespace {

// Adds a slash only where one is missing: "/data" and "/data/" both give "/data/profiles". An
// empty base gives the bare name, not a path from the root.
std::string Join(std::string_view base, std::string_view name) {
    std::string out(base);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// An empty std::function reads as nothing set, since calling it would throw.
std::optional<std::string> NonEmpty(const DataDirectory::Environment& environment, std::string_view name) {
    if (!environment) return std::nullopt;
    std::optional<std::string> value = environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

bool IsProfileCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

DataDirectory::Environment DataDirectory::ProcessEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

bool DataDirectory::IsValidProfileName(std::string_view name, std::string* error) {
    auto refuse = [&](std::string why) {
        if (error) *error = "the profile name \"" + Log::Escape(name) + "\" " + why;
        return false;
    };
    if (name.empty()) return refuse("is empty");
    if (name.size() > MaxProfileLength)
        return refuse("is longer than " + std::to_string(MaxProfileLength) + " characters");
    for (char c : name)
        if (!IsProfileCharacter(c)) return refuse("may hold only letters, digits, '-' and '_'");
    return true;
}

DataDirectory::Result DataDirectory::Resolve(const Environment& environment, const std::optional<std::string>& profile,
                                             std::string_view overrideDirectory) {
    Result result;
    // A profile that is present but empty is refused here; only nullopt selects the base folder
    // itself.
    if (profile && !IsValidProfileName(*profile, &result.error)) return result;

    std::string base;
    if (!overrideDirectory.empty()) {
        // Used as given: GameFolder is appended only to the shared XDG and HOME locations.
        base = std::string(overrideDirectory);
    } else if (auto own = NonEmpty(environment, EnvironmentVariable)) {
        // NonEmpty never returns an empty string, so front() below has a character to read.
        base = *own;
    } else if (auto xdg = NonEmpty(environment, "XDG_DATA_HOME"); xdg && xdg->front() == '/') {
        base = Join(*xdg, GameFolder);
    } else if (auto home = NonEmpty(environment, "HOME")) {
        base = Join(Join(*home, ".local/share"), GameFolder);
    } else {
        result.error = "no folder for the game's data: set " + std::string(EnvironmentVariable) +
                       ", XDG_DATA_HOME or HOME";
        return result;
    }
    result.ok = true;
    result.path = profile ? Join(Join(base, "profiles"), *profile) : base;
    return result;
}

DataDirectory::Result DataDirectory::Resolve(const std::optional<std::string>& profile,
                                             std::string_view overrideDirectory) {
    return Resolve(ProcessEnvironment(), profile, overrideDirectory);
}

}  // namespace engine
