#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// A batch of the game's analytics events, checked as a whole: one bad event
// refuses the batch (docs/analytics-batch.md gives the format).
class AnalyticsBatch {
public:
    static constexpr std::size_t MaxBodyBytes = 64 * 1024;
    static constexpr std::size_t MaxEvents = 200;
    static constexpr std::size_t MaxParams = 32;
    static constexpr std::size_t MaxInstallIdBytes = 64;
    static constexpr std::size_t MaxEventNameBytes = 64;
    static constexpr std::size_t MaxParamKeyBytes = 64;
    static constexpr std::size_t MaxParamValueBytes = 256;

    struct Event {
        std::string name;
        std::int64_t ts = 0;
        std::string paramsJson;  // a JSON object of text to text, "{}" when absent
    };

    // False with the reason in `error` when the body is not a valid batch.
    bool Parse(std::string_view body, std::string& error);

    const std::string& InstallId() const { return installId; }
    const std::vector<Event>& Events() const { return events; }

private:
    std::string installId;
    std::vector<Event> events;
};

}  // namespace net
