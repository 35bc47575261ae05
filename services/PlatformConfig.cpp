/*
 * Collects the platform settings into one component that outlives scene loads. Ensure creates it
 * on first use and calls Load, which reads the settings file and then the environment, so a
 * variable overrides the file. Both sources reduce a setting to a "section.name" key and a text,
 * which Setter checks and stores, so ranges and spellings are the same for both. A setting that
 * fails is logged and keeps the value it had.
 */
#include "services/PlatformConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/PreferenceStorage.h"
#include "engine/Preferences.h"

namespace {

using engine::Log;

// The number must fill the whole text, so "5" passes and "5s" fails; on failure out is untouched.
bool ParseNumber(std::string_view text, double min, double max, double& out) {
    // strtod needs a terminated string, which a string_view does not promise.
    std::string s(text);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Empty text needs its own test, since strtod returns 0 for it and stops at its end. The range
    // test is negated so that NaN, which fails both comparisons, is refused.
    if (s.empty() || end != s.c_str() + s.size() || !(v >= min && v <= max)) return false;
    out = v;
    return true;
}

// The spellings are case-sensitive: "True" is refused and out keeps its value.
bool ParseBool(std::string_view text, bool& out) {
    if (text == "1" || text == "true" || text == "yes" || text == "on") {
        out = true;
        return true;
    }
    if (text == "0" || text == "false" || text == "no" || text == "off") {
        out = false;
        return true;
    }
    return false;
}

// Applies one named setting ("section.name") from its text form. False when
// the name is unknown or the text is not a valid value.
struct Setter {
    PlatformConfig& c;

    bool Apply(std::string_view key, std::string_view text) {
        double n = 0;
        bool b = false;
        // The comma expression makes a stored value count as success whatever it is; without it a
        // valid 0 would read as false and be reported as bad.
        if (key == "ads.fillRate") return ParseNumber(text, 0, 1, n) && ((c.ads.fillRate = n), true);
        if (key == "ads.failureMode") return c.ads.SetFailureMode(text);
        if (key == "ads.loadSeconds") return ParseNumber(text, 0, 60, n) && ((c.ads.loadSeconds = n), true);
        if (key == "ads.videoSeconds") return ParseNumber(text, 1, 60, n) && ((c.ads.videoSeconds = n), true);
        if (key == "analytics.endpoint") {
            c.analytics.endpoint = std::string(text);
            return true;
        }
        if (key == "analytics.apiKey") {
            c.analyticsApiKey = std::string(text);
            return true;
        }
        if (key == "analytics.maxRecordBytes")
            return ParseNumber(text, 4096, 64.0 * 1024 * 1024, n) && ((c.analytics.maxRecordBytes = size_t(n)), true);
        // The range is checked before the cast, which drops any fraction: 50.7 becomes 50.
        if (key == "analytics.batchSize")
            return ParseNumber(text, 1, 1000, n) && ((c.analytics.batchSize = size_t(n)), true);
        if (key == "analytics.flushSeconds")
            return ParseNumber(text, 0, 3600, n) && ((c.analytics.flushSeconds = n), true);
        if (key == "gameServices.signedIn") return ParseBool(text, b) && ((c.signedIn = b), true);
        return false;
    }
};

// Ties an environment variable to a Setter key; secret keeps the variable's text out of the log
// when it is refused.
struct EnvironmentSetting {
    const char* variable;
    const char* key;
    bool secret;
};

const EnvironmentSetting EnvironmentSettings[] = {
    {"SNAKES_AD_FILL_RATE", "ads.fillRate", false},
    {"SNAKES_AD_FAILURE_MODE", "ads.failureMode", false},
    {"SNAKES_AD_LOAD_SECONDS", "ads.loadSeconds", false},
    {"SNAKES_AD_VIDEO_SECONDS", "ads.videoSeconds", false},
    {"SNAKES_ANALYTICS_ENDPOINT", "analytics.endpoint", false},
    {"SNAKES_ANALYTICS_KEY", "analytics.apiKey", true},
    {"SNAKES_ANALYTICS_RECORD_BYTES", "analytics.maxRecordBytes", false},
    {"SNAKES_ANALYTICS_BATCH_SIZE", "analytics.batchSize", false},
    {"SNAKES_ANALYTICS_FLUSH_SECONDS", "analytics.flushSeconds", false},
    {"SNAKES_SIGNED_IN", "gameServices.signedIn", false},
};

}  // namespace

// Unlike Ensure, this creates nothing and returns null when no engine is current or no
// configuration exists yet.
PlatformConfig* PlatformConfig::Instance() {
    auto* e = engine::Engine::Current();
    return e ? e->CachedInstance<PlatformConfig>() : nullptr;
}

PlatformConfig& PlatformConfig::Ensure(engine::Engine& e) {
    // An instance already present is returned as it stands, without loading, so one placed earlier
    // keeps its own values.
    if (auto* c = e.CachedInstance<PlatformConfig>()) return *c;
    engine::GameObject* o = e.CreateObject("PlatformConfig");
    o->DontDestroyOnLoad();
    auto* c = o->AddComponent<PlatformConfig>();
    c->Load(DataFolderOf(e), engine::DataDirectory::ProcessEnvironment());
    return *c;
}

// Only a file-backed preference store has a folder; for another kind the empty result makes Load
// skip the settings file.
std::string PlatformConfig::DataFolderOf(engine::Engine& e) {
    auto* file = dynamic_cast<engine::FilePreferenceStorage*>(&e.Prefs().Storage());
    if (!file) return {};
    return std::filesystem::path(file->Path()).parent_path().string();
}

void PlatformConfig::Load(const std::string& directory, const engine::DataDirectory::Environment& environment) {
    dataDirectory = directory;
    analytics.eventsDirectory = directory;
    if (!directory.empty()) LoadFile((std::filesystem::path(directory) / FileName).string());
    if (environment) LoadEnvironment(environment);
}

void PlatformConfig::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;  // no file: every default stands
    std::stringstream text;
    text << in.rdbuf();
    // Parsing with exceptions off turns bad text into a discarded value, so a damaged file costs a
    // warning and the run goes on.
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Warning("PlatformConfig: ", Log::Escape(path), " is not a JSON object; its settings are ignored");
        return;
    }
    Setter setter{*this};
    for (auto section = j.begin(); section != j.end(); ++section) {
        if (!section.value().is_object()) {
            Log::Warning("PlatformConfig: ", Log::Escape(path), ": \"", Log::Escape(section.key()),
                         "\" is not a section; ignored");
            continue;
        }
        for (auto item = section.value().begin(); item != section.value().end(); ++item) {
            // For example, {"ads":{"fillRate":0.5}} gives the key ads.fillRate and the text 0.5.
            std::string key = section.key() + "." + item.key();
            const nlohmann::json& v = item.value();
            std::string value;
            if (v.is_string())
                value = v.get<std::string>();
            else if (v.is_boolean())
                value = v.get<bool>() ? "true" : "false";
            else if (v.is_number())
                value = v.dump();
            // Texts (the endpoint, the key) must be JSON strings; the rest may be written either way.
            bool textOnly = key == "analytics.endpoint" || key == "analytics.apiKey";
            // gameServices.signedIn may thus be true, "yes" or 1. Null, arrays and nested objects
            // are refused for every setting before Setter sees them.
            bool readable = v.is_string() || (!textOnly && (v.is_boolean() || v.is_number()));
            bool ok = readable && setter.Apply(key, value);
            if (!ok)
                Log::Warning("PlatformConfig: ", Log::Escape(path), ": \"", Log::Escape(key),
                             "\" is unknown or has a bad value; the default stands");
        }
    }
}

void PlatformConfig::LoadEnvironment(const engine::DataDirectory::Environment& environment) {
    Setter setter{*this};
    for (const EnvironmentSetting& s : EnvironmentSettings) {
        std::optional<std::string> value = environment(s.variable);
        // An unset variable leaves the value from the file, or the default, in place.
        if (!value) continue;
        if (!setter.Apply(s.key, *value)) {
            if (s.secret)
                Log::Warning("PlatformConfig: ", s.variable, " has a bad value; the default stands");
            else
                Log::Warning("PlatformConfig: ", s.variable, "=\"", Log::Escape(*value),
                             "\" is not a valid value; the default stands");
        }
    }
}
