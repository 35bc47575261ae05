/*
 * Moves batches from the calling threads to one storing thread through a queue under `mutex`. Open
 * starts that thread once the store is open, Submit adds jobs, and Run takes them in order and
 * reports each outcome.
 */
#include "net/server/AnalyticsWriter.h"

#include <utility>

namespace net {

AnalyticsWriter::~AnalyticsWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so Run cannot miss it between testing its condition and falling
        // asleep.
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
}

bool AnalyticsWriter::Open(const std::string& path, AnalyticsStore::Cap cap, std::string& error) {
    if (thread.joinable()) return true;
    if (!store.Open(path, error, cap)) return false;
    thread = std::thread([this] { Run(); });
    return true;
}

bool AnalyticsWriter::Submit(AnalyticsBatch batch, std::int64_t receivedAtMs, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!thread.joinable() || stopping || queue.size() >= maxQueued) return false;
        queue.push_back({std::move(batch), receivedAtMs, std::move(done)});
    }
    wake.notify_one();
    return true;
}

void AnalyticsWriter::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, and everything is stored
            job = std::move(queue.front());
            queue.pop_front();
        }
        std::string error;
        // Runs without the lock, so Submit does not wait for the disk. `done` may therefore call
        // Submit itself.
        AnalyticsStore::Outcome outcome = store.StoreCapped(job.batch, job.receivedAtMs, error);
        if (job.done) job.done(outcome, error);
    }
}

}  // namespace net
