#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/server/AnalyticsBatch.h"
#include "net/server/AnalyticsStore.h"

namespace net {

// Stores analytics batches on a thread of its own, so that a slow disk or a
// large batch never holds up the socket threads or the rooms. The queue is
// bounded: a batch that finds it full is refused at once (the caller answers
// 503), so a flood of batches costs a bounded amount of memory.
//
// Threading: Submit from any thread; `done` is called on the writer's
// thread, once per batch accepted by Submit, also for the batches still
// queued when the writer is destroyed (it stores them first).
class AnalyticsWriter {
public:
    using Done = std::function<void(AnalyticsStore::Outcome outcome, const std::string& error)>;

    explicit AnalyticsWriter(std::size_t maxQueued) : maxQueued(maxQueued) {}
    ~AnalyticsWriter();
    AnalyticsWriter(const AnalyticsWriter&) = delete;
    AnalyticsWriter& operator=(const AnalyticsWriter&) = delete;

    // Opens the database and starts the thread; false with `error` set.
    bool Open(const std::string& path, AnalyticsStore::Cap cap, std::string& error);
    bool IsOpen() const { return thread.joinable(); }
    // Queues a batch; false when the queue is full (nothing is called then).
    bool Submit(AnalyticsBatch batch, std::int64_t receivedAtMs, Done done);

private:
    struct Job {
        AnalyticsBatch batch;
        std::int64_t receivedAtMs;
        Done done;
    };
    void Run();

    std::size_t maxQueued;
    AnalyticsStore store;  // the writer's thread only, once started
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;  // under mutex
    bool stopping = false;  // under mutex
    std::thread thread;
};

}  // namespace net
