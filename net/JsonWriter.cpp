#include "net/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace net {

void JsonWriter::Separate() {
    if (needComma) out.push_back(',');
    needComma = true;
}

JsonWriter& JsonWriter::BeginObject() {
    Separate();
    out.push_back('{');
    needComma = false;
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    out.push_back('}');
    needComma = true;
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Separate();
    out.push_back('[');
    needComma = false;
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    out.push_back(']');
    needComma = true;
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    Separate();
    out.push_back('"');
    AppendEscaped(out, key);
    out += "\":";
    needComma = false;
    return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
    Separate();
    char buffer[24];
    int n = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    out.append(buffer, static_cast<std::size_t>(n));
    return *this;
}

JsonWriter& JsonWriter::Double(double value) {
    Separate();
    if (!std::isfinite(value)) {
        // JSON has no infinities; a value that cannot travel becomes 0.
        out += "0.0";
        return *this;
    }
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
    std::string_view text(buffer, static_cast<std::size_t>(n));
    out += text;
    // Keep a fraction mark so the reader sees a fraction, not an integer.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    Separate();
    out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    Separate();
    out += "null";
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    Separate();
    out.push_back('"');
    AppendEscaped(out, value);
    out.push_back('"');
    return *this;
}

JsonWriter& JsonWriter::Value(const NetValue& value) {
    switch (value.GetKind()) {
    case NetValue::Kind::Int: return Int(value.AsInt64());
    case NetValue::Kind::Double: return Double(value.AsDouble());
    case NetValue::Kind::Bool: return Bool(value.AsBool());
    case NetValue::Kind::String: return String(value.AsString());
    }
    return Null();
}

JsonWriter& JsonWriter::Values(const NetValues& values) {
    BeginArray();
    for (const NetValue& v : values) Value(v);
    return EndArray();
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
    Separate();
    out += json;
    return *this;
}

void JsonWriter::AppendEscaped(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out.push_back(hex[u >> 4]);
                out.push_back(hex[u & 15]);
            } else {
                out.push_back(c);
            }
        }
    }
}

}  // namespace net
