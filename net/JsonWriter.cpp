#include "net/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "net/Protocol.h"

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

namespace {

void AppendInt(std::string& out, std::int64_t value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// Characters JSON text may not hold as they are.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Room for a value's text, so a relayed message is written into one buffer.
std::size_t SizeHint(const NetValues& values) {
    std::size_t size = 2;
    for (const NetValue& v : values) {
        switch (v.GetKind()) {
        case NetValue::Kind::Int: size += 21; break;
        case NetValue::Kind::Double: size += 26; break;
        case NetValue::Kind::Bool: size += 6; break;
        case NetValue::Kind::String: size += v.AsString().size() + 3; break;
        }
    }
    return size;
}

// The head all relayed messages share: {"op":"<op>","from":<from>,
void BeginRelayed(std::string& out, std::string_view op, int from, std::size_t bodySize) {
    out.reserve(32 + op.size() + bodySize);
    out += "{\"op\":\"";
    out += op;
    out += "\",\"from\":";
    AppendInt(out, from);
}

void AppendValues(std::string& out, std::string_view key, const NetValues& values) {
    out += ",\"";
    out += key;
    out += "\":";
    JsonWriter(out).Values(values);
    out += '}';
}

}  // namespace

JsonWriter& JsonWriter::Int(std::int64_t value) {
    Separate();
    AppendInt(out, value);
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
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // The shortest text that reads back as the same number.
    std::string_view text(buffer, static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
#else
    // Older standard libraries (the browser's) format fractions with printf only.
    int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
    std::string_view text(buffer, static_cast<std::size_t>(n));
#endif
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
    // Plain runs, the usual case for whole texts, are copied in one piece.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char u = static_cast<unsigned char>(text[i]);
        if (!NeedsEscape(u)) continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
    }
    out.append(text.data() + run, text.size() - run);
}

JsonWriter::SharedText JsonWriter::RelayedCall(int from, std::int64_t view, std::string_view method, const NetValues& args) {
    auto text = std::make_shared<std::string>();
    std::string& out = *text;
    BeginRelayed(out, Protocol::Op::Rpc, from, 40 + method.size() + SizeHint(args));
    out += ",\"view\":";
    AppendInt(out, view);
    out += ",\"method\":\"";
    AppendEscaped(out, method);
    out += '"';
    AppendValues(out, "args", args);
    return text;
}

JsonWriter::SharedText JsonWriter::RelayedState(int from, std::int64_t view, const NetValues& values) {
    auto text = std::make_shared<std::string>();
    std::string& out = *text;
    BeginRelayed(out, Protocol::Op::State, from, 32 + SizeHint(values));
    out += ",\"view\":";
    AppendInt(out, view);
    AppendValues(out, "values", values);
    return text;
}

JsonWriter::SharedText JsonWriter::RelayedEvent(int from, std::string_view name, const NetValues& args) {
    auto text = std::make_shared<std::string>();
    std::string& out = *text;
    BeginRelayed(out, Protocol::Op::Event, from, 20 + name.size() + SizeHint(args));
    out += ",\"name\":\"";
    AppendEscaped(out, name);
    out += '"';
    AppendValues(out, "args", args);
    return text;
}

}  // namespace net
