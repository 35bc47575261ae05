#include "net/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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

constexpr std::size_t MaxIntText = 20;
constexpr std::size_t MaxFractionText = 32;

// A finite fraction at p, with a fraction mark so the reader sees a
// fraction, not an integer; returns the end.
char* PutFraction(char* p, double value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // The shortest text that reads back as the same number.
    char* end = std::to_chars(p, p + MaxFractionText - 2, value).ptr;
#else
    // Older standard libraries (the browser's) format fractions with printf only.
    char* end = p + std::snprintf(p, MaxFractionText - 2, "%.17g", value);
#endif
    if (std::string_view(p, static_cast<std::size_t>(end - p)).find_first_of(".eE") == std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    return end;
}

void AppendInt(std::string& out, std::int64_t value) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// Characters JSON text may not hold as they are.
bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Whether any of eight bytes needs escaping, tested on all eight at once.
bool AnyNeedsEscape(const char* at) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    std::uint64_t x;
    std::memcpy(&x, at, sizeof x);
    auto hasZero = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
    std::uint64_t control = (x - ones * 0x20) & ~x & highs;  // a byte below 0x20
    return (control | hasZero(x ^ (ones * '"')) | hasZero(x ^ (ones * '\\'))) != 0;
}

// The one JSON escaper of both writers. Plain runs, the usual case for whole
// texts, are tested eight bytes at a time and handed to put(data, size) in
// one piece; each character that needs it goes out as its escape.
template <class Put>
void Escape(std::string_view text, Put&& put) {
    static const char* hex = "0123456789abcdef";
    const char* data = text.data();
    std::size_t size = text.size(), i = 0, run = 0;
    while (i < size) {
        if (size - i >= 8 && !AnyNeedsEscape(data + i)) {
            i += 8;
            continue;
        }
        auto u = static_cast<unsigned char>(data[i]);
        if (!NeedsEscape(u)) {
            ++i;
            continue;
        }
        put(data + run, i - run);
        run = ++i;
        switch (u) {
        case '"': put("\\\"", 2); break;
        case '\\': put("\\\\", 2); break;
        case '\n': put("\\n", 2); break;
        case '\r': put("\\r", 2); break;
        case '\t': put("\\t", 2); break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 15]};
            put(escape, 6);
        }
        }
    }
    put(data + run, size - run);
}

// Writes a relayed message into a buffer known to be big enough, then hands
// it out as one shared text: no growing, no check per character.
class RelayedText {
public:
    // Most relayed messages fit here; a longer one takes the general writer.
    static constexpr std::size_t Room = 1024;

    // Keys, punctuation and the widest op, sender and view of any message
    // here: {"op":"state","from":-2147483648,"view":-9223372036854775808,
    // "method":"","args":[]} is 83 characters.
    static constexpr std::size_t FixedPart = 96;

    // The most text the fields can take: every text character escaped as \uXXXX.
    static std::size_t Bound(std::string_view name, const NetValues& values) {
        std::size_t size = FixedPart + 6 * name.size();
        for (const NetValue& v : values) {
            switch (v.GetKind()) {
            case NetValue::Kind::Int: size += MaxIntText + 1; break;
            case NetValue::Kind::Double: size += MaxFractionText + 1; break;
            case NetValue::Kind::Bool: size += 6; break;
            case NetValue::Kind::String: size += 6 * v.AsString().size() + 3; break;
            }
        }
        return size;
    }

    RelayedText& Put(std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
        return *this;
    }
    RelayedText& Put(char c) {
        *p++ = c;
        return *this;
    }
    RelayedText& Int(std::int64_t value) {
        p = std::to_chars(p, p + MaxIntText, value).ptr;
        return *this;
    }
    RelayedText& String(std::string_view text) {
        *p++ = '"';
        Escape(text, [this](const char* data, std::size_t size) {
            std::memcpy(p, data, size);
            p += size;
        });
        *p++ = '"';
        return *this;
    }
    RelayedText& Values(const NetValues& values) {
        *p++ = '[';
        bool first = true;
        for (const NetValue& v : values) {
            if (!first) *p++ = ',';
            first = false;
            switch (v.GetKind()) {
            case NetValue::Kind::Int: Int(v.AsInt64()); break;
            case NetValue::Kind::Double:
                if (std::isfinite(v.AsDouble())) p = PutFraction(p, v.AsDouble());
                else Put("0.0");
                break;
            case NetValue::Kind::Bool: Put(v.AsBool() ? std::string_view("true") : std::string_view("false")); break;
            case NetValue::Kind::String: String(v.AsString()); break;
            }
        }
        *p++ = ']';
        return *this;
    }
    // {"op":"<op>","from":<from>
    RelayedText& Head(std::string_view op, int from) {
        return Put("{\"op\":\"").Put(op).Put("\",\"from\":").Int(from);
    }

    JsonWriter::SharedText Share() const {
        return std::make_shared<const std::string>(buffer, static_cast<std::size_t>(p - buffer));
    }

private:
    char buffer[Room];
    char* p = buffer;
};

// The same message through the general writer, for the rare long one.
template <class Body>
JsonWriter::SharedText Written(std::string_view op, int from, Body&& body) {
    return std::make_shared<const std::string>(JsonWriter::Message(op, [&](JsonWriter& w) {
        w.Field("from", from);
        body(w);
    }));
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
    char buffer[MaxFractionText];
    out.append(buffer, static_cast<std::size_t>(PutFraction(buffer, value) - buffer));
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

JsonWriter& JsonWriter::ObjectFields(std::int64_t view, int owner, std::string_view templateName,
                                     const double (&position)[3], const double (&rotation)[4]) {
    Field("view", view);
    if (owner != 0) Field("owner", owner);
    Field("template", templateName);
    Key("pos").BeginArray();
    for (double p : position) Double(p);
    EndArray().Key("rot").BeginArray();
    for (double r : rotation) Double(r);
    return EndArray();
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
    Separate();
    out += json;
    return *this;
}

void JsonWriter::AppendEscaped(std::string& out, std::string_view text) {
    Escape(text, [&out](const char* data, std::size_t size) { out.append(data, size); });
}

JsonWriter::SharedText JsonWriter::RelayedCall(int from, std::int64_t view, std::string_view method, const NetValues& args) {
    if (RelayedText::Bound(method, args) > RelayedText::Room) {
        return Written(Protocol::Op::Rpc, from, [&](JsonWriter& w) {
            w.Field("view", view).Field("method", method).Key("args").Values(args);
        });
    }
    RelayedText t;
    t.Head(Protocol::Op::Rpc, from).Put(",\"view\":").Int(view).Put(",\"method\":").String(method);
    t.Put(",\"args\":").Values(args).Put('}');
    return t.Share();
}

JsonWriter::SharedText JsonWriter::RelayedState(int from, std::int64_t view, const NetValues& values) {
    if (RelayedText::Bound({}, values) > RelayedText::Room) {
        return Written(Protocol::Op::State, from, [&](JsonWriter& w) { w.Field("view", view).Key("values").Values(values); });
    }
    RelayedText t;
    t.Head(Protocol::Op::State, from).Put(",\"view\":").Int(view).Put(",\"values\":").Values(values).Put('}');
    return t.Share();
}

JsonWriter::SharedText JsonWriter::RelayedEvent(int from, std::string_view name, const NetValues& args) {
    if (RelayedText::Bound(name, args) > RelayedText::Room) {
        return Written(Protocol::Op::Event, from, [&](JsonWriter& w) { w.Field("name", name).Key("args").Values(args); });
    }
    RelayedText t;
    t.Head(Protocol::Op::Event, from).Put(",\"name\":").String(name).Put(",\"args\":").Values(args).Put('}');
    return t.Share();
}

}  // namespace net
