#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/NetValue.h"

namespace net {

// Appends compact JSON to a string. Every frame the service sends is written
// with this rather than built as a document first: a relayed message is
// written once per send and shared by all its receivers, so the cost of
// building it is the cost of the relay. Commas are placed automatically;
// the caller pairs Begin/End calls.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out(out) {}

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);

    JsonWriter& Int(std::int64_t value);
    JsonWriter& Double(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    JsonWriter& String(std::string_view value);
    JsonWriter& Value(const NetValue& value);
    JsonWriter& Values(const NetValues& values);
    // Inserts text that is already valid JSON (a value kept from an earlier parse).
    JsonWriter& Raw(std::string_view json);

    // Shorthands for a key followed by its value.
    JsonWriter& Field(std::string_view key, std::int64_t value) { return Key(key).Int(value); }
    JsonWriter& Field(std::string_view key, int value) { return Key(key).Int(value); }
    JsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }
    JsonWriter& Field(std::string_view key, std::string_view value) { return Key(key).String(value); }
    JsonWriter& Field(std::string_view key, const char* value) { return Key(key).String(value); }

    static void AppendEscaped(std::string& out, std::string_view text);

    // One message of the protocol: {"op":op, ...what body writes}.
    template <class Body>
    static std::string Message(std::string_view op, Body&& body) {
        std::string out;
        out.reserve(96);
        JsonWriter w(out);
        w.BeginObject().Field("op", op);
        body(w);
        w.EndObject();
        return out;
    }
    static std::string Message(std::string_view op) {
        return Message(op, [](JsonWriter&) {});
    }

    // The fields of a network-created object as every message carries them:
    // "view", "owner" (left out when 0: a client's request names none, the
    // service stamps it), "template", "pos" [x,y,z] and "rot" [x,y,z,w].
    JsonWriter& ObjectFields(std::int64_t view, int owner, std::string_view templateName, const double (&position)[3],
                             const double (&rotation)[4]);

    // The messages the service relays most, each written once, in one pass,
    // into a buffer every receiver shares (the same bytes the general writer
    // gives). `from` is the sender's member number, stamped by the service.
    using SharedText = std::shared_ptr<const std::string>;
    // {"op":"rpc","from","view","method","args"}
    static SharedText RelayedCall(int from, std::int64_t view, std::string_view method, const NetValues& args);
    // {"op":"state","from","view","values"}
    static SharedText RelayedState(int from, std::int64_t view, const NetValues& values);
    // {"op":"event","from","name","args"}
    static SharedText RelayedEvent(int from, std::string_view name, const NetValues& args);

private:
    void Separate();

    std::string& out;
    bool needComma = false;
};

}  // namespace net
