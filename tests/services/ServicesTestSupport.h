#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"
#include "services/PlatformConfig.h"

namespace servicestest {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "snakes-services-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        char* made = ::mkdtemp(buf.data());
        path = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return (std::filesystem::path(path) / name).string(); }
    std::string path;
};

inline std::vector<std::string> ReadLines(const std::string& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

// Gives the engine preferences kept on disk, as a later run would see them.
inline void UseDisk(engine::Engine& e, const std::shared_ptr<engine::MemoryPreferenceStorage::Disk>& disk) {
    e.SetPreferences(std::make_unique<engine::Preferences>(std::make_unique<engine::MemoryPreferenceStorage>(disk)));
}

// The platform settings a test runs with: set before anything asks for them,
// so nothing reads the environment or the player's data folder.
inline PlatformConfig& PlaceConfig(engine::Engine& e) {
    engine::GameObject* o = e.CreateObject("PlatformConfig");
    o->DontDestroyOnLoad();
    auto* c = o->AddComponent<PlatformConfig>();
    c->ads.loadSeconds = 0.5;
    c->ads.seed = 7;
    return *c;
}

}  // namespace servicestest
