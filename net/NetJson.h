#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "net/NetValue.h"

namespace net {

// Non-throwing readers over a parsed message: a missing or mistyped field
// gives the fallback.
class NetJson {
public:
    using json = nlohmann::json;

    static std::int32_t Int(const json& object, std::string_view key, std::int32_t fallback = 0);
    static std::int64_t Int64(const json& object, std::string_view key, std::int64_t fallback = 0);
    static bool Bool(const json& object, std::string_view key, bool fallback);
    static std::string Text(const json& object, std::string_view key, std::string fallback = {});
    static double Number(const json& value, double fallback = 0.0);

    // A scalar (integer, fraction, flag, text) as a NetValue; false otherwise.
    static bool ReadValue(const json& value, NetValue& out);
    // An array of scalars under key; false when absent, not an array, or an
    // item is not a scalar (out then holds the items read before it).
    static bool ReadValues(const json& object, std::string_view key, NetValues& out);
};

}  // namespace net
