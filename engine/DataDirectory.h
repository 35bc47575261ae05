#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Finds the folder where the game keeps its data. In order of precedence:
// a folder given by the caller (a command-line setting), the environment
// variable SNAKES_DATA_DIR, $XDG_DATA_HOME/snakes-and-ladders, and
// $HOME/.local/share/snakes-and-ladders. Empty variables count as unset, and
// a relative XDG_DATA_HOME is ignored as the XDG rules ask. A profile name
// selects the sub-folder profiles/<name>, so two players on one machine (or
// two test runs) keep apart. Resolving creates nothing.
class DataDirectory {
public:
    static constexpr std::string_view GameFolder = "snakes-and-ladders";
    static constexpr std::string_view EnvironmentVariable = "SNAKES_DATA_DIR";
    static constexpr size_t MaxProfileLength = 32;

    struct Result {
        bool ok = false;
        std::string path;   // set when ok
        std::string error;  // set when not ok, fit for the user to read

        explicit operator bool() const { return ok; }
    };

    // Reads one environment variable; nullopt when it is not set.
    using Environment = std::function<std::optional<std::string>(std::string_view name)>;

    // The process environment.
    static Environment ProcessEnvironment();

    static Result Resolve(const Environment& environment, const std::optional<std::string>& profile = std::nullopt,
                          std::string_view overrideDirectory = {});
    static Result Resolve(const std::optional<std::string>& profile = std::nullopt,
                          std::string_view overrideDirectory = {});

    // Letters, digits, '-' and '_', 1 to 32 of them: a profile name can never
    // name a folder outside profiles/. On refusal error says why.
    static bool IsValidProfileName(std::string_view name, std::string* error = nullptr);
};

}  // namespace engine
