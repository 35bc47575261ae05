/*
 * Passes one request at a time to a worker thread and keeps the answer until it is collected. Send
 * fills pending and sets busy, Run posts it and stores answer, and TakeResponse hands that out and
 * clears busy; until then Send returns false. The mutex guards this shared state.
 */
#include "services/native/ThreadedHttpTransport.h"

#include <utility>

ThreadedHttpTransport::~ThreadedHttpTransport() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    // stopping is already set here, so when the cancelled post returns, Run drops its response and
    // leaves, and join can finish.
    client.Cancel();
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

bool ThreadedHttpTransport::Send(Request request) {
    std::lock_guard<std::mutex> lock(mutex);
    if (busy || stopping) return false;
    busy = true;
    answer.reset();
    pending = std::move(request);
    if (!worker.joinable()) worker = std::thread([this] { Run(); });
    wake.notify_one();
    return true;
}

std::optional<AnalyticsTransport::Response> ThreadedHttpTransport::TakeResponse() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!answer) return std::nullopt;
    std::optional<Response> out = std::move(answer);
    answer.reset();
    busy = false;
    return out;
}

bool ThreadedHttpTransport::Busy() const {
    std::lock_guard<std::mutex> lock(mutex);
    return busy;
}

void ThreadedHttpTransport::Run() {
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || pending.has_value(); });
            if (stopping) return;
            request = std::move(*pending);
            pending.reset();
        }
        // Runs without the lock, so Send, Busy and TakeResponse do not wait for the network.
        Response response = client.Post(request);
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) return;
        answer = std::move(response);
    }
}
