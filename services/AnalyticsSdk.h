#pragma once
#include <memory>
#include <string>

#include "engine/Component.h"
#include "services/AnalyticsEventLog.h"
#include "services/AnalyticsParams.h"

namespace engine {
class Engine;
}
class AnalyticsTransport;
class AnalyticsUploader;

// The analytics service's session: named events with string parameters,
// recorded durably in the data folder and sent in batches to an HTTP
// endpoint when one is configured. One session object serves the whole run
// (it lives on its own object, kept across scene loads). The application key
// is held in memory for the upload header and never written to a log line.
class AnalyticsSdk : public engine::Component {
public:
    enum class RecordStatus {
        Recorded,           // kept (and queued for upload when uploads are on)
        SessionNotStarted,  // StartSession has not run
        InvalidEvent,       // the name is empty or not letters, digits and '_'
        StorageFailed,      // could not be written to the record; still queued for upload
    };
    static const char* StatusName(RecordStatus status);

    struct Options {
        std::string eventsDirectory;      // where the record lives; empty: memory only
        size_t maxRecordBytes = 512 * 1024;
        std::string endpoint;             // empty: no uploads
        size_t batchSize = 50;
        double flushSeconds = 10;
    };

    // Limits an event is held to, as analytics services impose them.
    static constexpr size_t MaxNameBytes = 64;
    static constexpr size_t MaxParams = 25;
    static constexpr size_t MaxValueBytes = 256;  // cut on whole characters

    // The session object of this engine, made on first use with the
    // platform settings (services/PlatformConfig.h).
    static AnalyticsSdk& SharedInstance(engine::Engine& engine);

    AnalyticsSdk();
    ~AnalyticsSdk() override;

    // Sets where events go. Runs once, before the first event; later calls
    // are ignored. transport null: the platform's default.
    void Configure(const Options& options, std::unique_ptr<AnalyticsTransport> transport = nullptr);
    void SetLogging(bool on) { logging = on; }
    void StartSession(const std::string& apiKey);
    void SetUserId(const std::string& id);
    RecordStatus LogEvent(const std::string& name);
    RecordStatus LogEvent(const std::string& name, const AnalyticsParams& params);

    bool SessionStarted() const { return sessionStarted; }
    int SessionCount() const { return sessionCount; }
    const std::string& UserId() const { return userId; }
    const AnalyticsEventLog& EventLog() const { return record; }
    AnalyticsUploader* Uploader() const { return uploader.get(); }

    void Update(float deltaTime) override;

private:
    RecordStatus Keep(const std::string& name, const AnalyticsParams* params);

    AnalyticsEventLog record;
    std::unique_ptr<AnalyticsUploader> uploader;
    std::string apiKey;
    std::string userId;
    bool configured = false;
    bool logging = false;
    bool sessionStarted = false;
    bool storageWarned = false;
    int sessionCount = 0;
};
