#pragma once
#include <algorithm>
#include <cstdint>

namespace net {

// Allows `rate` takes a second on average and bursts up to `capacity`.
class TokenBucket {
public:
    TokenBucket() = default;
    TokenBucket(double ratePerSecond, double capacity, std::int64_t nowMs)
        : rate(ratePerSecond), capacity(capacity), tokens(capacity), lastMs(nowMs) {}

    bool TryTake(double count, std::int64_t nowMs) {
        Refill(nowMs);
        if (tokens < count) return false;
        tokens -= count;
        return true;
    }
    // Whether a take of count would succeed now, taking nothing.
    bool CanTake(double count, std::int64_t nowMs) {
        Refill(nowMs);
        return tokens >= count;
    }
    bool IsFull(std::int64_t nowMs) {
        Refill(nowMs);
        return tokens >= capacity;
    }

private:
    void Refill(std::int64_t nowMs) {
        if (nowMs > lastMs) {
            tokens = std::min(capacity, tokens + rate * static_cast<double>(nowMs - lastMs) / 1000.0);
            lastMs = nowMs;
        }
    }

    double rate = 0;
    double capacity = 0;
    double tokens = 0;
    std::int64_t lastMs = 0;
};

}  // namespace net
