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
        double left = LentLeft(nowMs);
        if (tokens + left < count) return false;
        double fromLent = std::min(left, count);
        lent = left - fromLent;
        tokens -= count - fromLent;
        return true;
    }
    // Whether a take of count would succeed now, taking nothing.
    bool CanTake(double count, std::int64_t nowMs) {
        Refill(nowMs);
        return tokens + LentLeft(nowMs) >= count;
    }
    // `count` more may be taken, beyond the capacity, until `untilMs`; a
    // take uses them first. For what was earned at the rate while nobody
    // could take (see RoomServer::AllowUnread).
    void Lend(double count, std::int64_t nowMs, std::int64_t untilMs) {
        lent = LentLeft(nowMs) + count;
        lentUntilMs = std::max(lentUntilMs, untilMs);
    }
    bool IsFull(std::int64_t nowMs) {
        Refill(nowMs);
        return tokens >= capacity;
    }

private:
    double LentLeft(std::int64_t nowMs) const { return nowMs < lentUntilMs ? lent : 0; }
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
    double lent = 0;
    std::int64_t lentUntilMs = 0;
};

}  // namespace net
