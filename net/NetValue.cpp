/*
 * Converts a NetValue's stored variant to the type a caller asks for, giving a fallback when the
 * kind does not match, and formats it for diagnostics. Only AsDouble converts between kinds,
 * taking integers as well as fractions.
 */
#include "net/NetValue.h"

#include <limits>
#include <sstream>

namespace net {

std::int32_t NetValue::AsInt(std::int32_t fallback) const {
    if (!IsInt()) return fallback;
    std::int64_t v = std::get<std::int64_t>(value);
    // An integer too wide for 32 bits counts as unreadable: 3000000000 gives the fallback rather
    // than a cut-off number.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return static_cast<std::int32_t>(v);
}

std::int64_t NetValue::AsInt64(std::int64_t fallback) const {
    return IsInt() ? std::get<std::int64_t>(value) : fallback;
}

double NetValue::AsDouble(double fallback) const {
    if (IsDouble()) return std::get<double>(value);
    if (IsInt()) return static_cast<double>(std::get<std::int64_t>(value));
    return fallback;
}

bool NetValue::AsBool(bool fallback) const {
    return IsBool() ? std::get<bool>(value) : fallback;
}

const std::string& NetValue::AsString() const {
    // Being static, this text outlives the call, so the returned reference stays valid for other
    // kinds too.
    static const std::string empty;
    return IsString() ? std::get<std::string>(value) : empty;
}

std::string NetValue::ToText() const {
    std::ostringstream out;
    switch (GetKind()) {
    case Kind::Int: out << std::get<std::int64_t>(value); break;
    case Kind::Double: out << std::get<double>(value); break;
    case Kind::Bool: out << (std::get<bool>(value) ? "True" : "False"); break;
    case Kind::String: out << '"' << std::get<std::string>(value) << '"'; break;
    }
    return out.str();
}

}  // namespace net
