/*
 * Reads fields and values out of parsed JSON without throwing on a wrong type. The field readers
 * look the key up through Find, check the stored type before converting, and otherwise return the
 * fallback. ReadValue and ReadValues turn scalars into NetValue and report failure through their
 * result.
 */
#include "net/NetJson.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace net {

namespace {
// Gives null both for an absent key and for a value that is not an object, so callers need one
// test for either case.
const nlohmann::json* Find(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::int32_t NetJson::Int(const json& object, std::string_view key, std::int32_t fallback) {
    // The range check comes before the narrowing: 3000000000 gives the fallback, not a wrapped
    // negative number. The fallback itself fits, so it passes through unchanged.
    std::int64_t v = Int64(object, key, fallback);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return fallback;
    return static_cast<std::int32_t>(v);
}

std::int64_t NetJson::Int64(const json& object, std::string_view key, std::int64_t fallback) {
    const json* v = Find(object, key);
    if (!v) return fallback;
    if (v->is_number_integer()) {
        // The library stores parsed non-negative integers as unsigned, so ordinary values such as
        // 7 take this branch. Those above the signed 64-bit maximum would turn negative in the
        // cast and give the fallback instead.
        if (v->is_number_unsigned()) {
            auto u = v->get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? fallback
                                                                                           : static_cast<std::int64_t>(u);
        }
        return v->get<std::int64_t>();
    }
    return fallback;
}

bool NetJson::Bool(const json& object, std::string_view key, bool fallback) {
    const json* v = Find(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string NetJson::Text(const json& object, std::string_view key, std::string fallback) {
    const json* v = Find(object, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

double NetJson::Number(const json& value, double fallback) {
    return value.is_number() ? value.get<double>() : fallback;
}

bool NetJson::ReadValue(const json& value, NetValue& out) {
    switch (value.type()) {
    case json::value_t::number_integer: out = NetValue(value.get<std::int64_t>()); return true;
    case json::value_t::number_unsigned: {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = NetValue(static_cast<std::int64_t>(u));
        return true;
    }
    case json::value_t::number_float: out = NetValue(value.get<double>()); return true;
    case json::value_t::boolean: out = NetValue(value.get<bool>()); return true;
    case json::value_t::string: out = NetValue(value.get<std::string>()); return true;
    // Null, arrays and objects end here, and out keeps the value it had.
    default: return false;
    }
}

bool NetJson::ReadValues(const json& object, std::string_view key, NetValues& out) {
    // Clearing first means a caller's reused list holds no old items, even when the key is absent.
    out.clear();
    const json* v = Find(object, key);
    if (!v || !v->is_array()) return false;
    out.reserve(v->size());
    for (const json& item : *v) {
        NetValue value;
        if (!ReadValue(item, value)) return false;
        out.push_back(std::move(value));
    }
    return true;
}

}  // namespace net
