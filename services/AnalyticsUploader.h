#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/AnalyticsEventLog.h"
#include "services/AnalyticsTransport.h"

// Sends recorded events to the analytics endpoint in batches:
//   POST <endpoint>  {"version":1,"installId":"...","events":[{"event":...,"ts":...,"params":{...}}]}
// with the application key in the header X-Api-Key when one is set. A batch
// leaves when batchSize events wait or the oldest has waited flushSeconds.
// On 200 the batch is done; 400 drops it (resending cannot help); 413 halves
// the batch size and resends (a single event the server refuses is dropped);
// 401 and 403 stop uploads for this session (the key is wrong); anything
// else, or no answer, is retried after a delay that doubles up to five
// minutes. Events waiting when the run ends are found again in the events
// file next run: the last sequence number sent is kept beside it.
class AnalyticsUploader {
public:
    static constexpr const char* DefaultPath = "/api/analytics/batch";
    static constexpr const char* CursorFileName = "analytics-upload.json";

    struct Options {
        std::string endpoint;         // http://host[:port][/path]; the default path is added when none is given
        size_t batchSize = 50;
        double flushSeconds = 10;
        size_t maxQueued = 5000;      // the oldest waiting events go first beyond this
        std::string cursorDirectory;  // where the sent cursor is kept; empty: in memory
    };

    AnalyticsUploader(Options options, std::unique_ptr<AnalyticsTransport> transport);

    void SetApiKey(std::string key) { apiKey = std::move(key); }
    void SetInstallId(std::string id) { installId = std::move(id); }
    // Queues waiting events found in the record after the sent cursor.
    void Resume(const AnalyticsEventLog& log);
    void Enqueue(const AnalyticsEventLog::Entry& entry);
    // Main thread, once a frame: collects an answer, starts a batch when due.
    void Poll(double nowSeconds);

    size_t Queued() const { return queue.size(); }
    bool Stopped() const { return stopped; }
    uint64_t SentSeq() const { return sentSeq; }
    size_t CurrentBatchLimit() const { return batchLimit; }
    double RetryAt() const { return retryAt; }
    const std::string& Url() const { return url; }

    static std::string EncodeBatch(const std::string& installId, const std::vector<AnalyticsEventLog::Entry>& events);
    // The endpoint with the default path added when it names none; empty when
    // it is not an http:// URL.
    static std::string BatchUrl(const std::string& endpoint);

private:
    void Finish(const AnalyticsTransport::Response& response);
    void Advance(uint64_t seq);
    void Backoff(double now);
    void LoadCursor();
    void SaveCursor();

    Options options;
    std::unique_ptr<AnalyticsTransport> transport;
    std::string url;
    std::string apiKey;
    std::string installId;
    std::deque<AnalyticsEventLog::Entry> queue;
    size_t inFlight = 0;         // events of the queue's front that are being sent
    size_t batchLimit;
    double firstQueuedAt = -1;
    double retryAt = 0;
    double retryDelay = 0;
    double now = 0;
    uint64_t sentSeq = 0;
    bool stopped = false;
};
