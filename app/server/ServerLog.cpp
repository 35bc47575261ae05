/*
 * Writes each line to standard error with a UTC stamp to the millisecond, holding one lock so that
 * lines from several threads stay in order and whole.
 */
#include "ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

void ServerLog::Write(std::string_view line) {
    static std::mutex mutex;
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    int millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::lock_guard<std::mutex> lock(mutex);
    // A string_view need not end in a zero byte, so its length goes along.
    std::fprintf(stderr, "%s.%03dZ %.*s\n", stamp, millis, static_cast<int>(line.size()), line.data());
}
