#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace net {

// One argument of a remote call, one value of a state exchange or one room
// property. Remote calls carry 32-bit integers and text; state exchanges and
// properties may also carry fractions and flags. Integers are kept 64 bits
// wide so that server times fit; the protocol checks ranges where it matters.
class NetValue {
public:
    enum class Kind { Int, Double, Bool, String };

    NetValue() : value(std::int64_t{0}) {}
    NetValue(int v) : value(std::int64_t{v}) {}
    NetValue(std::int64_t v) : value(v) {}
    NetValue(double v) : value(v) {}
    NetValue(bool v) : value(v) {}
    NetValue(std::string v) : value(std::move(v)) {}
    NetValue(const char* v) : value(std::string(v)) {}

    Kind GetKind() const { return static_cast<Kind>(value.index()); }
    bool IsInt() const { return GetKind() == Kind::Int; }
    bool IsDouble() const { return GetKind() == Kind::Double; }
    bool IsBool() const { return GetKind() == Kind::Bool; }
    bool IsString() const { return GetKind() == Kind::String; }

    // Readers return the fallback when the value is of another kind, so a
    // message from a peer running other code cannot crash the reader.
    std::int32_t AsInt(std::int32_t fallback = 0) const;
    std::int64_t AsInt64(std::int64_t fallback = 0) const;
    double AsDouble(double fallback = 0.0) const;  // integers convert
    bool AsBool(bool fallback = false) const;
    const std::string& AsString() const;  // empty text for other kinds

    // Short readable form for diagnostics: 7, 2.5, True, "text".
    std::string ToText() const;

    bool operator==(const NetValue& other) const { return value == other.value; }
    bool operator!=(const NetValue& other) const { return !(*this == other); }

private:
    std::variant<std::int64_t, double, bool, std::string> value;
};

using NetValues = std::vector<NetValue>;

}  // namespace net
