#pragma once
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/DataDirectory.h"
#include "services/AdSdkHouse.h"
#include "services/AnalyticsSdk.h"

namespace engine {
class Engine;
}

// The settings of the platform layers (house ads, analytics, game services),
// read once per run: first the file services.json in the data folder, then
// environment variables, which win. docs/services.md lists every setting.
// The object lives across scene loads; tests place their own before anything
// asks for it.
class PlatformConfig : public engine::Component {
public:
    static constexpr const char* FileName = "services.json";

    AdSdkHouse::Options ads;
    AnalyticsSdk::Options analytics;
    // The analytics application key, sent in the upload header; never logged.
    std::string analyticsApiKey;
    // Whether the game-services player counts as signed in.
    bool signedIn = false;
    // The folder the settings file was looked for in; empty when the run keeps
    // its preferences in memory (tests, the simulator), so nothing is written.
    std::string dataDirectory;

    // The one of this engine, made and loaded on first use.
    static PlatformConfig& Ensure(engine::Engine& engine);
    static PlatformConfig* Instance();

    // Reads the settings file of directory (if any) and then the environment.
    // Bad values are logged, naming the file or variable, and skipped.
    void Load(const std::string& directory, const engine::DataDirectory::Environment& environment);

    // The folder the engine's preferences file lives in; empty for a store in memory.
    static std::string DataFolderOf(engine::Engine& engine);

private:
    void LoadFile(const std::string& path);
    void LoadEnvironment(const engine::DataDirectory::Environment& environment);
};
