#pragma once
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "services/AnalyticsTransport.h"
#include "services/native/HttpPostClient.h"

// Posts analytics batches on a worker thread of its own, so the frame loop
// never waits on the network. The thread starts with the first request;
// destruction cancels a post under way and joins it.
class ThreadedHttpTransport : public AnalyticsTransport {
public:
    ThreadedHttpTransport() = default;
    ~ThreadedHttpTransport() override;

    bool Send(Request request) override;
    std::optional<Response> TakeResponse() override;
    bool Busy() const override;

private:
    void Run();

    HttpPostClient client;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::thread worker;
    std::optional<Request> pending;
    std::optional<Response> answer;
    bool busy = false;
    bool stopping = false;
};
