#include "net/server/ClientMessageDecoder.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "net/NetJson.h"
#include "net/Protocol.h"
#include "net/TextRules.h"

namespace net {
namespace {

using json = nlohmann::json;
using Op = ClientMessage::Op;

constexpr std::size_t MaxStateValues = 32;
constexpr std::size_t MaxProperties = 64;
constexpr std::size_t MaxPropertyTextBytes = 1024;
constexpr int MaxMembersOption = 255;

struct Invalid {
    std::string code;
    std::string message;
};

class Reader {
public:
    explicit Reader(const json& m) : m(m) {}

    // Each reader returns false and records why when the field is unfit.
    bool Int(const char* key, std::int64_t& out, bool required, std::int64_t min, std::int64_t max) {
        auto it = m.find(key);
        if (it == m.end()) return !required || Fail(std::string("missing field '") + key + "'");
        if (!it->is_number_integer()) return Fail(std::string("field '") + key + "' must be an integer");
        if (it->is_number_unsigned() &&
            it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Fail(std::string("field '") + key + "' out of range");
        std::int64_t v = it->get<std::int64_t>();
        if (v < min || v > max) return Fail(std::string("field '") + key + "' out of range");
        out = v;
        return true;
    }
    bool Bool(const char* key, std::optional<bool>& out) {
        auto it = m.find(key);
        if (it == m.end()) return true;
        if (!it->is_boolean()) return Fail(std::string("field '") + key + "' must be true or false");
        out = it->get<bool>();
        return true;
    }
    bool Bool(const char* key, bool& out) {
        std::optional<bool> v;
        if (!Bool(key, v)) return false;
        if (v) out = *v;
        return true;
    }
    // Free text shown to others: cleaned and cut, never refused for its content.
    bool CleanText(const char* key, std::string& out, std::size_t maxCharacters, bool required) {
        auto it = m.find(key);
        if (it == m.end()) return !required || Fail(std::string("missing field '") + key + "'");
        if (!it->is_string()) return Fail(std::string("field '") + key + "' must be text");
        out = TextRules::CleanName(it->get_ref<const std::string&>(), maxCharacters);
        return true;
    }
    // An identifier (method, template, event, key): refused unless clean.
    bool Name(const char* key, std::string& out) {
        auto it = m.find(key);
        if (it == m.end()) return Fail(std::string("missing field '") + key + "'");
        if (!it->is_string()) return Fail(std::string("field '") + key + "' must be text");
        const std::string& text = it->get_ref<const std::string&>();
        if (text.empty() || !TextRules::IsCleanName(text, Protocol::MaxNameLength))
            return Fail(std::string("field '") + key + "' must be 1 to 64 characters without control characters");
        out = text;
        return true;
    }
    // Scalars; with int32Only, only 32-bit integers and texts.
    bool Values(const char* key, NetValues& out, std::size_t maxCount, bool int32Only) {
        auto it = m.find(key);
        if (it == m.end()) return true;
        if (!it->is_array()) return Fail(std::string("field '") + key + "' must be an array");
        if (it->size() > maxCount) return Fail(std::string("field '") + key + "' has too many items");
        out.reserve(it->size());
        for (const json& item : *it) {
            NetValue value;
            if (!NetJson::ReadValue(item, value)) return Fail(std::string("field '") + key + "' holds a value that is not a number, flag or text");
            if (int32Only) {
                bool int32 = value.IsInt() && value.AsInt64() >= std::numeric_limits<std::int32_t>::min() &&
                             value.AsInt64() <= std::numeric_limits<std::int32_t>::max();
                if (!int32 && !value.IsString())
                    return Fail(std::string("field '") + key + "' takes 32-bit integers and texts only");
            }
            out.push_back(std::move(value));
        }
        return true;
    }
    bool Numbers(const char* key, double* out, std::size_t count) {
        auto it = m.find(key);
        if (it == m.end()) return true;
        if (!it->is_array() || it->size() != count) return Fail(std::string("field '") + key + "' must be an array of " + std::to_string(count) + " numbers");
        for (std::size_t i = 0; i < count; ++i) {
            const json& item = (*it)[i];
            if (!item.is_number()) return Fail(std::string("field '") + key + "' must hold numbers");
            out[i] = item.get<double>();
        }
        return true;
    }
    bool Properties(const char* key, ClientMessage::PropertyList& out, bool required) {
        auto it = m.find(key);
        if (it == m.end()) return !required || Fail(std::string("missing field '") + key + "'");
        if (!it->is_object()) return Fail(std::string("field '") + key + "' must be an object");
        if (it->size() > MaxProperties) return Fail(std::string("field '") + key + "' has too many keys");
        if (required && it->empty()) return Fail(std::string("field '") + key + "' is empty");
        for (auto p = it->begin(); p != it->end(); ++p) {
            if (p.key().empty() || !TextRules::IsCleanName(p.key(), Protocol::MaxNameLength))
                return Fail("property keys must be 1 to 64 characters without control characters");
            if (p.value().is_null()) {
                out.emplace_back(p.key(), std::nullopt);
                continue;
            }
            NetValue value;
            if (!NetJson::ReadValue(p.value(), value)) return Fail("property '" + p.key() + "' is not a number, flag, text or null");
            if (value.IsString() && value.AsString().size() > MaxPropertyTextBytes)
                return Fail("property '" + p.key() + "' is longer than 1024 bytes");
            out.emplace_back(p.key(), std::move(value));
        }
        return true;
    }

    bool Fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }
    const std::string& Error() const { return error; }

private:
    const json& m;
    std::string error;
};

constexpr std::int64_t MaxView = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t MaxTtl = std::numeric_limits<std::int32_t>::max();

bool DecodeOne(const json& m, ClientMessage& out, ClientMessageDecoder::Failure& failure) {
    using O = Protocol::Op;
    auto opIt = m.find("op");
    if (opIt == m.end() || !opIt->is_string()) {
        failure = {std::string(Protocol::Errors::Malformed), "a message needs a text field 'op'", ""};
        return false;
    }
    const std::string& op = opIt->get_ref<const std::string&>();
    Reader r(m);
    bool ok = true;
    std::int64_t n = 0;
    if (op == O::Hello) {
        out.op = Op::Hello;
        ok = r.Int("protocol", n, true, 0, 1000000) && r.CleanText("version", out.version, Protocol::MaxVersionLength, true) &&
             r.CleanText("nickname", out.nickname, Protocol::MaxNicknameLength, false) &&
             r.CleanText("userId", out.userId, Protocol::MaxUserIdLength, false);
        out.protocol = static_cast<int>(n);
        if (ok) {
            std::string auth = NetJson::Text(m, "auth", "none");
            if (auth != "none") ok = r.Fail("authentication type '" + auth + "' is not offered; use 'none'");
        }
    } else if (op == O::Ping) {
        out.op = Op::Ping;
        ok = r.Int("t", out.clientTime, false, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    } else if (op == O::Rooms) {
        out.op = Op::Rooms;
    } else if (op == O::JoinRandom) {
        out.op = Op::JoinRandom;
    } else if (op == O::Create) {
        out.op = Op::Create;
        ok = r.CleanText("name", out.name, Protocol::MaxRoomNameLength, false);
        auto options = m.find("options");
        if (ok && options != m.end()) {
            if (!options->is_object()) {
                ok = r.Fail("field 'options' must be an object");
            } else {
                Reader o(*options);
                std::int64_t maxMembers = 0;
                ok = o.Int("maxMembers", maxMembers, false, 0, MaxMembersOption) &&
                     o.Int("memberTtl", out.memberTtlMs, false, 0, MaxTtl) &&
                     o.Int("emptyTtl", out.emptyTtlMs, false, 0, MaxTtl) && o.Bool("visible", out.visible) &&
                     o.Bool("open", out.open) && o.Bool("publishUserId", out.publishUserId);
                out.maxMembers = static_cast<int>(maxMembers);
                if (!ok) r.Fail(o.Error());
            }
        }
        ok = ok && r.Properties("props", out.props, false);
    } else if (op == O::Join || op == O::Rejoin) {
        out.op = op == O::Join ? Op::Join : Op::Rejoin;
        ok = r.CleanText("name", out.name, Protocol::MaxRoomNameLength, true);
        if (ok && out.name.empty()) ok = r.Fail("field 'name' is empty");
    } else if (op == O::Leave) {
        out.op = Op::Leave;
        ok = r.Bool("inactive", out.inactive);
    } else if (op == O::SetRoom) {
        out.op = Op::SetRoom;
        ok = r.Bool("visible", out.visible) && r.Bool("open", out.open);
    } else if (op == O::Rpc) {
        out.op = Op::Rpc;
        ok = r.Int("view", out.view, true, 1, MaxView) && r.Name("method", out.name) &&
             r.Values("args", out.values, Protocol::MaxArgs, true);
    } else if (op == O::Instantiate) {
        out.op = Op::Instantiate;
        ok = r.Int("view", out.view, true, 1, MaxView) && r.Name("template", out.name) &&
             r.Numbers("pos", out.position, 3) && r.Numbers("rot", out.rotation, 4);
    } else if (op == O::Destroy) {
        out.op = Op::Destroy;
        ok = r.Int("view", out.view, true, 1, MaxView);
    } else if (op == O::State) {
        out.op = Op::State;
        ok = r.Int("view", out.view, true, 1, MaxView) && r.Values("values", out.values, MaxStateValues, false);
    } else if (op == O::SetProps) {
        out.op = Op::SetProps;
        ok = r.Properties("props", out.props, true) && r.Properties("expect", out.expect, false);
    } else if (op == O::Event) {
        out.op = Op::Event;
        ok = r.Name("name", out.name) && r.Values("args", out.values, Protocol::MaxArgs, false);
    } else {
        failure = {std::string(Protocol::Errors::UnknownOp), "unknown operation", op};
        return false;
    }
    if (!ok) {
        failure = {std::string(Protocol::Errors::BadField), r.Error(), op};
        return false;
    }
    return true;
}

}  // namespace

ClientMessageDecoder::Result ClientMessageDecoder::Decode(std::string_view frame) const {
    Result result;
    if (frame.size() > maxFrameBytes) {
        result.failures.push_back({std::string(Protocol::Errors::TooLarge),
                                   "frame of " + std::to_string(frame.size()) + " bytes is over the limit of " +
                                       std::to_string(maxFrameBytes),
                                   ""});
        return result;
    }
    json doc = json::parse(frame.begin(), frame.end(), nullptr, false);
    if (doc.is_discarded()) {
        result.failures.push_back({std::string(Protocol::Errors::Malformed), "frame is not JSON", ""});
        return result;
    }
    auto decodeItem = [&](const json& item) {
        if (!item.is_object()) {
            result.failures.push_back({std::string(Protocol::Errors::Malformed), "a message must be a JSON object", ""});
            return;
        }
        ClientMessage message;
        Failure failure;
        if (DecodeOne(item, message, failure)) result.messages.push_back(std::move(message));
        else result.failures.push_back(std::move(failure));
    };
    if (doc.is_array()) {
        if (doc.empty() || doc.size() > Protocol::MaxBatch) {
            result.failures.push_back({std::string(Protocol::Errors::Malformed), "a batch holds 1 to 64 messages", ""});
            return result;
        }
        result.messages.reserve(doc.size());
        for (const json& item : doc) decodeItem(item);
    } else {
        decodeItem(doc);
    }
    return result;
}

}  // namespace net
