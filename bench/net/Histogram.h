#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Relay latencies in microseconds: 10 µs buckets up to 200 ms, one overflow
// bucket beyond. Workers send their buckets to the orchestrator, which adds
// them up and reads the percentiles.
class Histogram {
public:
    static constexpr std::int64_t BucketMicros = 10;
    static constexpr std::size_t Buckets = 20000;

    Histogram() : counts(Buckets + 1, 0) {}
    void Add(std::int64_t micros) {
        std::size_t i = micros < 0 ? 0 : static_cast<std::size_t>(micros / BucketMicros);
        ++counts[std::min(i, Buckets)];
        ++total;
    }
    void Merge(const Histogram& other) {
        for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += other.counts[i];
        total += other.total;
    }
    // The upper edge of the bucket holding the given fraction, in µs.
    double Percentile(double fraction) const {
        if (total == 0) return 0;
        std::uint64_t wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(total));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            seen += counts[i];
            if (seen > wanted) return static_cast<double>((i + 1) * BucketMicros);
        }
        return static_cast<double>(Buckets * BucketMicros);
    }
    std::uint64_t Total() const { return total; }
    // "i:n,i:n" for the non-empty buckets.
    std::string Serialize() const {
        std::string out;
        for (std::size_t i = 0; i < counts.size(); ++i)
            if (counts[i]) out += (out.empty() ? "" : ",") + std::to_string(i) + ":" + std::to_string(counts[i]);
        return out;
    }
    void Parse(const std::string& text) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t colon = text.find(':', pos);
            std::size_t comma = text.find(',', pos);
            if (colon == std::string::npos) break;
            if (comma == std::string::npos) comma = text.size();
            std::size_t i = std::stoul(text.substr(pos, colon - pos));
            std::uint64_t n = std::stoull(text.substr(colon + 1, comma - colon - 1));
            if (i < counts.size()) {
                counts[i] += n;
                total += n;
            }
            pos = comma + 1;
        }
    }

private:
    std::vector<std::uint64_t> counts;
    std::uint64_t total = 0;
};

}  // namespace bench
