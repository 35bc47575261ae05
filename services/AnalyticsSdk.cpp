/*
 * Checks and trims events, records them, and queues them for upload when an endpoint is set.
 * SharedInstance creates and configures the session object; StartSession must then run before
 * events are accepted. Both LogEvent forms meet in Keep, which writes to the record before handing
 * the entry to the uploader. Update gives the uploader its turn each frame and switches itself off
 * when there is none.
 */
#include "services/AnalyticsSdk.h"

#include <chrono>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Utf8.h"
#include "services/AnalyticsTransport.h"
#include "services/AnalyticsUploader.h"
#include "services/InstallationId.h"
#include "services/PlatformConfig.h"

namespace {

// Plain character ranges keep the test independent of the locale. "LevelStart" passes, while
// "Level Start" fails on the space; 64 bytes is still accepted and 65 is not.
bool IsEventName(const std::string& name) {
    if (name.empty() || name.size() > AnalyticsSdk::MaxNameBytes) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// The longest start of text that fits in limit bytes without splitting a character.
std::string FitBytes(const std::string& text, size_t limit) {
    // end trails pos by one character. With a limit of 256, a three-byte character starting at 255
    // moves pos to 258, so the loop stops and the text is cut at 255.
    size_t end = 0, pos = 0;
    while (pos < text.size()) {
        engine::utf8::Next(text, pos);
        if (pos > limit) break;
        end = pos;
    }
    return text.substr(0, end);
}

int64_t NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

const char* AnalyticsSdk::StatusName(RecordStatus status) {
    switch (status) {
        case RecordStatus::Recorded: return "Recorded";
        case RecordStatus::SessionNotStarted: return "SessionNotStarted";
        case RecordStatus::InvalidEvent: return "InvalidEvent";
        case RecordStatus::StorageFailed: return "StorageFailed";
    }
    return "Unknown";
}

AnalyticsSdk& AnalyticsSdk::SharedInstance(engine::Engine& e) {
    if (auto* existing = e.CachedInstance<AnalyticsSdk>()) return *existing;
    PlatformConfig& config = PlatformConfig::Ensure(e);
    engine::GameObject* o = e.CreateObject("AnalyticsSdk");
    o->DontDestroyOnLoad();
    auto* sdk = o->AddComponent<AnalyticsSdk>();
    // Configured before anyone gets the object; otherwise the first event would settle it on
    // default options.
    sdk->Configure(config.analytics);
    return *sdk;
}

AnalyticsSdk::AnalyticsSdk() = default;
AnalyticsSdk::~AnalyticsSdk() = default;

void AnalyticsSdk::Configure(const Options& options, std::unique_ptr<AnalyticsTransport> transport) {
    if (configured) return;
    configured = true;
    std::string error;
    // A failure here is not fatal: the record goes on numbering events, and the uploader can still
    // be set up below.
    if (!record.Open(options.eventsDirectory, options.maxRecordBytes, error))
        engine::Log::Warning("Analytics: ", engine::Log::Escape(error), "; events are not kept on disk this run");
    if (options.endpoint.empty()) return;
    AnalyticsUploader::Options u;
    u.endpoint = options.endpoint;
    u.batchSize = options.batchSize;
    u.flushSeconds = options.flushSeconds;
    u.cursorDirectory = options.eventsDirectory;
    uploader = std::make_unique<AnalyticsUploader>(u, transport ? std::move(transport) : AnalyticsTransport::CreateDefault());
    uploader->SetInstallId(InstallationId::Get(Prefs()));
    // Covers a StartSession that ran before Configure. When the session starts later, StartSession
    // passes the key on itself.
    uploader->SetApiKey(apiKey);
    // Comes after record.Open, so the record already knows its files and last number.
    uploader->Resume(record);
    SetWantsUpdate(true);
}

void AnalyticsSdk::StartSession(const std::string& key) {
    apiKey = key;
    if (uploader) uploader->SetApiKey(apiKey);
    sessionStarted = true;
    // Starting again is allowed: it replaces the key and raises the count, while the record and
    // uploader carry on.
    ++sessionCount;
    // The key itself stays out of the log; only whether there is one.
    if (logging)
        engine::Log::Print("AnalyticsSdk: session ", sessionCount, " started ",
                           apiKey.empty() ? "without an application key" : "with an application key");
}

void AnalyticsSdk::SetUserId(const std::string& id) {
    userId = id;
    if (logging) engine::Log::Print("AnalyticsSdk: user id set");
}

AnalyticsSdk::RecordStatus AnalyticsSdk::LogEvent(const std::string& name) { return Keep(name, nullptr); }

AnalyticsSdk::RecordStatus AnalyticsSdk::LogEvent(const std::string& name, const AnalyticsParams& params) {
    return Keep(name, &params);
}

AnalyticsSdk::RecordStatus AnalyticsSdk::Keep(const std::string& name, const AnalyticsParams* params) {
    // An event logged on an unconfigured object fixes the defaults: memory only and no uploads.
    // Since configured is then true, a later Configure has no effect.
    if (!configured) Configure(Options{});
    if (!sessionStarted) return RecordStatus::SessionNotStarted;
    if (!IsEventName(name)) return RecordStatus::InvalidEvent;

    AnalyticsEventLog::Entry entry;
    entry.ts = NowMilliseconds();
    entry.event = name;
    if (params) {
        for (const auto& [rawKey, value] : *params) {
            // Counts the parameters kept so far, so those dropped for a bad name don't use up a
            // place. The event itself is still recorded with the ones that fit.
            if (entry.params.size() == MaxParams) {
                engine::Log::Warning("AnalyticsSdk: ", name, " has more than ", MaxParams,
                                     " parameters; the rest are dropped");
                break;
            }
            // Repair comes before the length check, so the limit applies to the bytes that would
            // be stored.
            std::string key = engine::utf8::Repair(rawKey);
            if (key.empty() || key.size() > MaxNameBytes) {
                engine::Log::Warning("AnalyticsSdk: ", name, ": a parameter name \"", engine::Log::Escape(key),
                                     "\" is empty or too long; dropped");
                continue;
            }
            // The value is repaired first, because FitBytes steps through it character by
            // character. An overlong value is shortened, whereas an overlong name drops the whole
            // parameter.
            entry.params.emplace_back(std::move(key), FitBytes(engine::utf8::Repair(value), MaxValueBytes));
        }
    }
    std::string error;
    // Append writes the sequence number into entry, so it must run before Enqueue.
    bool kept = record.Append(entry, error);
    // One line per run of failures, not one per event.
    if (!kept && !storageWarned) engine::Log::Warning("Analytics: ", engine::Log::Escape(error));
    storageWarned = !kept;
    // Runs whether or not the write succeeded, so a full disk does not stop uploads.
    if (uploader) uploader->Enqueue(entry);
    return kept ? RecordStatus::Recorded : RecordStatus::StorageFailed;
}

void AnalyticsSdk::Update(float) {
    // Without an endpoint nothing is ever uploaded: no frame needs this.
    if (!uploader) {
        // Configure turns updates on again if it creates an uploader later.
        SetWantsUpdate(false);
        return;
    }
    uploader->Poll(GetTime().unscaledTime);
}
