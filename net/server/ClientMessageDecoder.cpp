/*
 * Decodes a client's frame into messages along two paths. Scanner reads ping, rpc, state and event
 * messages straight from the text; when it declines anything, the whole frame goes to
 * DecodeDocument, which parses it as JSON and lets DecodeOne and Reader check each message. The
 * refusals a client gets are worded on the second path alone. Both paths write through
 * ResultBuilder, which reuses the messages of an earlier result. A rule changed in DecodeOne or
 * Reader for one of those four operations has to be changed in Scanner too, or the answer would
 * depend on how the client spelled its frame.
 */
#include "net/server/ClientMessageDecoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "net/NetJson.h"
#include "net/Protocol.h"
#include "net/TextRules.h"
#include "text/Utf8.h"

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

// Typed access to the fields of one JSON object, which must outlive the reader. An absent optional
// field returns true and leaves `out` as it was, so the defaults are those of a cleared
// ClientMessage. The methods return false on failure, which lets DecodeOne chain them with && and
// stop at the first bad field.
class Reader {
public:
    explicit Reader(const json& m) : m(m) {}

    // Each reader returns false and records why when the field is unfit.
    bool Int(const char* key, std::int64_t& out, bool required, std::int64_t min, std::int64_t max) {
        auto it = m.find(key);
        if (it == m.end()) return !required || Fail(std::string("missing field '") + key + "'");
        if (!it->is_number_integer()) return Fail(std::string("field '") + key + "' must be an integer");
        // Compared while still unsigned: read as signed, 9223372036854775808 would turn into the
        // lowest negative number, which the range of a ping's time would let through.
        if (it->is_number_unsigned() &&
            it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Fail(std::string("field '") + key + "' out of range");
        std::int64_t v = it->get<std::int64_t>();
        if (v < min || v > max) return Fail(std::string("field '") + key + "' out of range");
        out = v;
        return true;
    }
    // An absent flag stays without a value, so for setRoom "not mentioned" differs from false.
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
        // Items are appended, so `out` has to be empty on entry; ResultBuilder::Next hands out
        // cleared messages.
        out.reserve(it->size());
        for (const json& item : *it) {
            NetValue value;
            if (!NetJson::ReadValue(item, value)) return Fail(std::string("field '") + key + "' holds a value that is not a number, flag or text");
            if (int32Only) {
                // 2147483647 passes and 2147483648 does not. Fractions and flags fail as well,
                // since neither is an integer or a text.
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
        // The count must match exactly, while an absent array keeps the default position or
        // rotation.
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
        // For a required list an empty object is refused like a missing one: a setProps that
        // changes nothing is an error.
        if (required && it->empty()) return Fail(std::string("field '") + key + "' is empty");
        for (auto p = it->begin(); p != it->end(); ++p) {
            if (p.key().empty() || !TextRules::IsCleanName(p.key(), Protocol::MaxNameLength))
                return Fail("property keys must be 1 to 64 characters without control characters");
            // A null is kept as an entry without a value, which means removal in `props` and
            // absence in `expect`; skipping it would lose the request.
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

    // Keeps the first reason and returns false, so that a check can report and leave in one
    // expression, as in `!required || Fail(...)`.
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

// Reads "op" and then the fields of that operation; other fields are ignored. On false `out` may
// be half filled, and the caller gives its place back. The failure names the operation once it is
// known and has an empty one before that.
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
        // The upper bound also keeps the value within int for the cast below. If the field is
        // unfit, `n` is still 0.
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
        // An absent name is allowed here and stays empty, unlike in join and rejoin.
        ok = r.CleanText("name", out.name, Protocol::MaxRoomNameLength, false);
        auto options = m.find("options");
        if (ok && options != m.end()) {
            if (!options->is_object()) {
                ok = r.Fail("field 'options' must be an object");
            } else {
                // A second reader for the nested object. It has an error of its own, which is
                // copied into `r` below because the failure at the end is built from r.Error().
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
        // Without `ok &&` a good "props" would overwrite an earlier failure with true.
        ok = ok && r.Properties("props", out.props, false);
    } else if (op == O::Join || op == O::Rejoin) {
        out.op = op == O::Join ? Op::Join : Op::Rejoin;
        ok = r.CleanText("name", out.name, Protocol::MaxRoomNameLength, true) &&
             r.CleanText("secret", out.secret, Protocol::MaxSecretLength, false);
        // CleanText may leave nothing of a text that was present, so being required is not enough
        // and the cleaned name is tested again.
        if (ok && out.name.empty()) ok = r.Fail("field 'name' is empty");
    } else if (op == O::Leave) {
        out.op = Op::Leave;
        ok = r.Bool("inactive", out.inactive);
    } else if (op == O::SetRoom) {
        out.op = Op::SetRoom;
        ok = r.Bool("visible", out.visible) && r.Bool("open", out.open);
    } else if (op == O::Rpc) {
        out.op = Op::Rpc;
        // View ids start at 1, so 0 is refused, as is a missing view. The last argument of Values
        // limits rpc arguments to 32-bit integers and texts; state and event values have no such
        // limit.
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

// Fills a result in order, reusing the messages a result already holds.
class ResultBuilder {
public:
    // Failures are dropped, but the messages stay as storage. A second builder on the same result
    // starts again at the first place, which is how DecodeInto writes over what a declined scan
    // left behind.
    explicit ResultBuilder(ClientMessageDecoder::Result& result) : result(result) { result.failures.clear(); }
    // Lets go of the messages not used this time.
    void Finish() {
        while (result.messages.size() > used) result.messages.pop_back();
    }
    // Hands out the next place, cleared if it held an older message. The reference holds until the
    // following call, which may grow the list and move its messages.
    ClientMessage& Next() {
        if (used < result.messages.size()) result.messages[used].Clear();
        else result.messages.emplace_back();
        return result.messages[used++];
    }
    void Expect(std::size_t count) {
        // Bounds the reservation by the batch limit, since a frame may contain far more braces
        // than messages.
        count = std::min(count, Protocol::MaxBatch);
        if (result.messages.capacity() < count) result.messages.reserve(count);
    }
    // The message last handed out was refused: its place is taken again.
    void Drop() { --used; }
    void Fail(ClientMessageDecoder::Failure failure) { result.failures.push_back(std::move(failure)); }

private:
    ClientMessageDecoder::Result& result;
    // Messages below this index belong to the current frame; those from it on are left over from
    // earlier use until Finish removes them.
    std::size_t used = 0;
};

// A frame that is too large, is not JSON or is a batch of the wrong size gives one failure and no
// messages. Inside a batch each item stands alone: of three messages with a bad second one, the
// result holds two messages and one failure.
void DecodeDocument(std::string_view frame, std::size_t maxFrameBytes, ResultBuilder& out) {
    // Tested before parsing, so an oversized frame does not cost a parse.
    if (frame.size() > maxFrameBytes) {
        out.Fail({std::string(Protocol::Errors::TooLarge),
                  "frame of " + std::to_string(frame.size()) + " bytes is over the limit of " + std::to_string(maxFrameBytes),
                  ""});
        return;
    }
    json doc = json::parse(frame.begin(), frame.end(), nullptr, false);
    if (doc.is_discarded()) {
        out.Fail({std::string(Protocol::Errors::Malformed), "frame is not JSON", ""});
        return;
    }
    auto decodeItem = [&](const json& item) {
        if (!item.is_object()) {
            out.Fail({std::string(Protocol::Errors::Malformed), "a message must be a JSON object", ""});
            return;
        }
        // The place is taken before the outcome is known, so the message is decoded where it will
        // stay. A refusal gives it back, and the next item clears and reuses it.
        ClientMessage& message = out.Next();
        ClientMessageDecoder::Failure failure;
        if (!DecodeOne(item, message, failure)) {
            out.Drop();
            out.Fail(std::move(failure));
        }
    };
    if (doc.is_array()) {
        if (doc.empty() || doc.size() > Protocol::MaxBatch) {
            out.Fail({std::string(Protocol::Errors::Malformed), "a batch holds 1 to 64 messages", ""});
            return;
        }
        for (const json& item : doc) decodeItem(item);
    } else {
        decodeItem(doc);
    }
}

// Printable ASCII that a string holds as it stands, looked up per byte.
struct PlainBytes {
    // Control characters and bytes from 0x80 up stay false, so the fast loop in String stops at
    // them for a closer look. 0x7F is true, because JSON allows it unescaped.
    bool of[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 0x80; ++c) of[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes plainBytes{};

// Reads the frequent messages straight from the frame's text. It is at least
// as strict as the JSON parser: anything it is not sure of, valid or not, it
// declines (returns false) and the frame goes to the parser. So it never
// needs to explain a refusal, and only has to be right about what it takes.
class Scanner {
public:
    explicit Scanner(std::string_view text) : p(text.data()), end(text.data() + text.size()) {}

    // True when the scanner has taken the whole frame, with nothing but space after it. On false
    // some messages may already be written, and the caller has to decode the frame again from the
    // start.
    bool Frame(ResultBuilder& out) {
        SkipSpace();
        if (At('{')) {
            if (!Message(out.Next())) return false;
        } else if (At('[')) {
            // Room for every message at once; each '{' may begin one.
            out.Expect(static_cast<std::size_t>(std::count(p, end, '{')));
            ++p;
            std::size_t count = 0;
            for (;;) {
                SkipSpace();
                // One message above MaxBatch is declined here. So is an empty array, as its ']' is
                // not a '{', and a comma before the closing bracket; the parser path words the
                // errors.
                if (!At('{') || ++count > Protocol::MaxBatch || !Message(out.Next())) return false;
                SkipSpace();
                if (At(',')) {
                    ++p;
                    continue;
                }
                if (!At(']')) return false;
                ++p;
                break;
            }
        } else {
            return false;
        }
        SkipSpace();
        return p == end;
    }

private:
    // The largest 18-digit number, 999999999999999999, is below 9223372036854775807. Some 19-digit
    // numbers would fit too, but are left to the parser rather than tested for overflow.
    static constexpr int MaxIntegerDigits = 18;  // always fits 64 bits
    // Sets the size of the bracket stack in SkipValue; deeper nesting goes to the parser.
    static constexpr int MaxDepth = 32;

    // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
    // index.
    static bool IsPlain(char c) { return plainBytes.of[static_cast<unsigned char>(c)]; }

    [[gnu::always_inline]] bool At(char c) const { return p != end && *p == c; }
    static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    [[gnu::always_inline]] void SkipSpace() {
        // Clients write compact JSON: most often there is nothing to skip.
        while (p != end && static_cast<unsigned char>(*p) <= ' ' && IsSpace(*p)) ++p;
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The keys and operations the scanner knows, told apart by length and
    // then by a compare of known size.
    enum class Field { Other, Op, View, Time, Method, Name, Args, Values };
    // The array type ties `word` to four letters and the closing zero. `text` must already be
    // known to have four bytes, as the size switches below see to.
    static bool Is(std::string_view text, const char (&word)[5]) { return std::memcmp(text.data(), word, 4) == 0; }
    static Field FieldOf(std::string_view key) {
        switch (key.size()) {
        case 1: return key[0] == 't' ? Field::Time : Field::Other;
        case 2: return key[0] == 'o' && key[1] == 'p' ? Field::Op : Field::Other;
        case 4:
            if (Is(key, "view")) return Field::View;
            if (Is(key, "args")) return Field::Args;
            if (Is(key, "name")) return Field::Name;
            return Field::Other;
        case 6:
            if (std::memcmp(key.data(), "values", 6) == 0) return Field::Values;
            if (std::memcmp(key.data(), "method", 6) == 0) return Field::Method;
            return Field::Other;
        default: return Field::Other;
        }
    }
    // An operation without a value here sends the frame to the parser, so adding one also needs
    // its fields handled in Message.
    static std::optional<ClientMessage::Op> OpOf(std::string_view op) {
        switch (op.size()) {
        case 3:
            if (std::memcmp(op.data(), "rpc", 3) == 0) return ClientMessage::Op::Rpc;
            break;
        case 4:
            if (Is(op, "ping")) return ClientMessage::Op::Ping;
            break;
        case 5:
            if (std::memcmp(op.data(), "state", 5) == 0) return ClientMessage::Op::State;
            if (std::memcmp(op.data(), "event", 5) == 0) return ClientMessage::Op::Event;
            break;
        }
        return std::nullopt;
    }
    // The list each operation reads: values for state, args for the others.
    static Field ListOf(ClientMessage::Op op) {
        return op == ClientMessage::Op::State ? Field::Values
               : op == ClientMessage::Op::Ping ? Field::Other
                                               : Field::Args;
    }
    // The limits are the ones DecodeOne uses: MaxStateValues of any scalar for state, MaxArgs for
    // the others, with 32-bit integers and texts for rpc.
    bool List(ClientMessage::Op op, NetValues& out) {
        if (op == ClientMessage::Op::State) return Values(out, MaxStateValues, false);
        return Values(out, Protocol::MaxArgs, op == ClientMessage::Op::Rpc);
    }

    // One object; the operations taken here are decoded into m.
    bool Message(ClientMessage& m) {
        ++p;
        SkipSpace();
        std::optional<ClientMessage::Op> op;
        // Views into the frame with their escapes still in them. They are copied into the message
        // at the end, when the operation tells which of them it uses.
        std::string_view method, name;
        bool methodEscaped = false, nameEscaped = false;
        bool haveView = false, haveTime = false, haveMethod = false, haveName = false, haveList = false;
        std::int64_t view = 0, time = 0;
        // The list is read in place when "op" came before it, as clients
        // write it; otherwise it is checked now and read once op is known.
        const char* args = nullptr;
        const char* values = nullptr;
        for (;;) {
            std::string_view keyText;
            bool escaped = false;
            if (!At('"') || !String(keyText, escaped) || escaped) return false;
            SkipSpace();
            if (!At(':')) return false;
            ++p;
            SkipSpace();
            // A key given twice is left to the parser, which keeps the last.
            Field key = FieldOf(keyText);
            switch (key) {
            case Field::Op: {
                std::string_view text;
                if (op || !At('"') || !String(text, escaped) || escaped) return false;
                op = OpOf(text);
                if (!op) return false;
                break;
            }
            case Field::View:
                // Declines a view that is not a plain integer even when the operation has no use
                // for it; the parser path then decides whether it matters.
                if (haveView || !Integer(view)) return false;
                haveView = true;
                break;
            case Field::Time:
                if (haveTime || !Integer(time)) return false;
                haveTime = true;
                break;
            case Field::Method:
                if (haveMethod || !At('"') || !String(method, methodEscaped)) return false;
                haveMethod = true;
                break;
            case Field::Name:
                if (haveName || !At('"') || !String(name, nameEscaped)) return false;
                haveName = true;
                break;
            case Field::Args:
            case Field::Values: {
                // Both lists are remembered separately, since a message may carry both and "op"
                // may come after them. A start already set means the key came twice.
                const char*& at = key == Field::Args ? args : values;
                if (at || !At('[')) return false;
                at = p;
                // In {"op":"rpc","args":[1]} the list is read right here. In
                // {"args":[1],"op":"rpc"} it is passed over and read after the closing brace. A
                // state message that carries "args" has them checked and ignored.
                if (op && ListOf(*op) == key) {
                    if (!List(*op, m.values)) return false;
                    haveList = true;
                } else if (!SkipValue()) {
                    return false;
                }
                break;
            }
            case Field::Other:
                // An unknown key is ignored as on the parser path, but its value must still be
                // valid JSON, or a broken frame would be accepted.
                if (!SkipValue()) return false;
                break;
            }
            SkipSpace();
            if (At(',')) {
                ++p;
                SkipSpace();
                continue;
            }
            if (!At('}')) return false;
            ++p;
            break;
        }
        // Without an operation the frame goes to the parser path, which answers that "op" is
        // needed.
        if (!op) return false;
        m.op = *op;
        const char* after = p;
        const char* list = ListOf(*op) == Field::Values ? values : ListOf(*op) == Field::Args ? args : nullptr;
        // Goes back to the list passed over earlier, then returns to just behind the object so
        // that Frame continues in the right place. The text is known to be valid JSON by now, but
        // Values can still decline it for its length or its item types.
        if (list && !haveList) {
            p = list;
            if (!List(*op, m.values)) return false;
            p = after;
        }
        switch (*op) {
        // A state without "values" is taken with an empty list, as Reader::Values does with an
        // absent field.
        case ClientMessage::Op::State: return ViewInRange(haveView, view, m);
        case ClientMessage::Op::Rpc: return ViewInRange(haveView, view, m) && haveMethod && Name(method, methodEscaped, m.name);
        case ClientMessage::Op::Event: return haveName && Name(name, nameEscaped, m.name);
        // `time` is 0 when "t" was absent, the same as the message's default.
        case ClientMessage::Op::Ping: m.clientTime = time; return true;
        default: return false;
        }
    }

    static bool ViewInRange(bool have, std::int64_t view, ClientMessage& m) {
        if (!have || view < 1 || view > MaxView) return false;
        m.view = view;
        return true;
    }

    // An identifier: 1 to 64 characters without control characters.
    static bool Name(std::string_view raw, bool escaped, std::string& out) {
        // Unescaped before the checks, so the length and the control characters are judged on the
        // real text: "\n" written as an escape is a control character.
        if (escaped) Unescape(raw, out);
        else out.assign(raw);
        if (out.empty()) return false;
        // Printable ASCII is clean; only other text needs the full check.
        bool printable = std::all_of(out.begin(), out.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
        // In printable ASCII one byte is one character, so the size serves as the length. Other
        // text is counted by IsCleanName.
        return printable ? out.size() <= Protocol::MaxNameLength : TextRules::IsCleanName(out, Protocol::MaxNameLength);
    }

    // An array of scalars at p; with int32Only, 32-bit integers and texts.
    bool Values(NetValues& out, std::size_t maxCount, bool int32Only) {
        // Steps over the '[', which the callers have made sure of. Items are appended, so `out`
        // must be empty on entry.
        ++p;
        SkipSpace();
        if (At(']')) {
            ++p;
            return true;
        }
        // A match's lists are short: one allocation holds them.
        if (out.capacity() < 4) out.reserve(std::min<std::size_t>(4, maxCount));
        for (;;) {
            // Tested before each item, so a list of exactly maxCount passes and the start of one
            // more item declines the frame.
            if (out.size() == maxCount || p == end) return false;
            if (*p == '"') {
                std::string_view raw;
                bool escaped = false;
                if (!String(raw, escaped)) return false;
                if (escaped) {
                    std::string text;
                    Unescape(raw, text);
                    out.emplace_back(std::move(text));
                } else {
                    out.emplace_back(std::string(raw));
                }
            } else if (*p == '-' || IsDigit(*p)) {
                Number number;
                // An integer of more than 18 digits is declined although ReadNumber accepts it,
                // because whether it becomes an integer or a fraction is the parser's decision.
                if (!ReadNumber(number) || number.tooLong) return false;
                if (number.isInteger) {
                    if (int32Only && (number.integer < std::numeric_limits<std::int32_t>::min() ||
                                      number.integer > std::numeric_limits<std::int32_t>::max()))
                        return false;
                    out.emplace_back(number.integer);
                } else {
                    if (int32Only) return false;
                    out.emplace_back(number.fraction);
                }
            } else if (!int32Only && (*p == 't' || *p == 'f')) {
                bool flag = *p == 't';
                if (!Literal(flag ? "true" : "false")) return false;
                out.emplace_back(flag);
            } else {
                // Null, arrays and objects end here, as does a ']' after a comma; with int32Only,
                // flags do too.
                return false;
            }
            SkipSpace();
            if (At(',')) {
                ++p;
                SkipSpace();
                continue;
            }
            if (!At(']')) return false;
            ++p;
            return true;
        }
    }

    bool Integer(std::int64_t& out) {
        if (p == end || !(*p == '-' || IsDigit(*p))) return false;
        Number number;
        // A decimal point or an exponent rules a number out even if its value is whole: 5.0 and
        // 1e3 are not integers here, nor are they for Reader::Int.
        if (!ReadNumber(number) || !number.isInteger || number.tooLong) return false;
        out = number.integer;
        return true;
    }

    // `integer` is set for integers of up to 18 digits and `fraction` for everything else,
    // including an integer marked tooLong.
    struct Number {
        bool isInteger = true;
        bool tooLong = false;  // an integer the scanner leaves to the parser
        std::int64_t integer = 0;
        double fraction = 0;
    };

    // A number as JSON spells it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool ReadNumber(Number& n) {
        const char* start = p;
        bool negative = At('-');
        if (negative) ++p;
        if (p == end || !IsDigit(*p)) return false;
        int digits = 0;
        std::uint64_t magnitude = 0;
        // A leading zero stands alone in JSON. For 012 the reading stops after the 0, and the
        // caller then declines on finding a digit where a comma or bracket should be.
        if (*p == '0') {
            ++p;
            digits = 1;
        } else {
            while (p != end && IsDigit(*p)) {
                // Digits after the 18th are counted but not added, so `magnitude` cannot overflow
                // and `digits` still shows that the number is too long.
                if (digits < MaxIntegerDigits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
                ++digits;
                ++p;
            }
        }
        if (At('.')) {
            n.isInteger = false;
            ++p;
            if (p == end || !IsDigit(*p)) return false;
            while (p != end && IsDigit(*p)) ++p;
        }
        if (At('e') || At('E')) {
            n.isInteger = false;
            ++p;
            if (At('+') || At('-')) ++p;
            if (p == end || !IsDigit(*p)) return false;
            while (p != end && IsDigit(*p)) ++p;
        }
        if (n.isInteger && digits <= MaxIntegerDigits) {
            auto value = static_cast<std::int64_t>(magnitude);
            n.integer = negative ? -value : value;
            return true;
        }
        // Fractions, and integers too long for 64 bits (the parser reads
        // those as fractions): the parser refuses what does not fit a double.
        n.tooLong = n.isInteger;
        // Reads from the sign on and does not depend on the locale. A value outside the range of a
        // double, such as 1e999, gives an error and declines. The pointer check makes sure that
        // the conversion ended where the scan did.
        auto [ptr, ec] = std::from_chars(start, p, n.fraction, std::chars_format::general);
        return ec == std::errc() && ptr == p;
    }

    bool Literal(std::string_view word) {
        // What follows the word is not looked at: after "truex" the caller meets an x where it
        // expects a comma or a bracket, and declines.
        if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word) return false;
        p += word.size();
        return true;
    }

    // A string at p: checks escapes and UTF-8 as the parser does; raw is the
    // text between the quotes as it stands.
    bool String(std::string_view& raw, bool& escaped) {
        // Moves past the opening quote, which the caller has seen. `escaped` is set to true but
        // not reset here, so callers pass it in as false.
        const char* start = ++p;
        for (;;) {
            while (p != end && IsPlain(*p)) ++p;
            if (p == end) return false;
            auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                raw = std::string_view(start, static_cast<std::size_t>(p - start));
                ++p;
                return true;
            }
            if (c == '\\') {
                escaped = true;
                if (!Escape()) return false;
            } else if (c < 0x80 || !Utf8Sequence()) {
                return false;  // a control character, or not UTF-8
            }
        }
    }

    bool Escape() {
        ++p;
        if (p == end) return false;
        switch (*p) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': ++p; return true;
        case 'u': {
            ++p;
            int unit = HexUnit();
            // Declines bad hex digits (-1) and a low surrogate that has no high one before it.
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
            // A high surrogate is half a character and needs a second escape with a low one right
            // after it. Unescape reads that second half without testing for it, so the check must
            // stay here.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (!At('\\')) return false;
                ++p;
                if (!At('u')) return false;
                ++p;
                int low = HexUnit();
                // Also catches the -1 of a bad or cut-off unit, as it is below 0xDC00.
                if (low < 0xDC00 || low > 0xDFFF) return false;
            }
            return true;
        }
        default: return false;
        }
    }

    // Four hex digits at p, or -1.
    int HexUnit() {
        if (end - p < 4) return -1;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
            int d = HexDigit(p[i]);
            if (d < 0) return -1;
            unit = unit * 16 + d;
        }
        // Moves on after all four digits are good; on -1 the position is unchanged.
        p += 4;
        return unit;
    }

    // One multi-byte UTF-8 character at p: well-formed, shortest form, no
    // surrogates, at most U+10FFFF.
    bool Utf8Sequence() {
        auto lead = static_cast<unsigned char>(*p);
        unsigned char low = 0x80, high = 0xBF;
        int continuation;
        // 0xC0 and 0xC1 are left out because they could only begin a longer spelling of an ASCII
        // character.
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            // After 0xE0 a second byte below 0xA0 would spell a character that fits in two bytes.
            // After 0xED one above 0x9F would spell a surrogate.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            // The same for four bytes: a second byte below 0x90 after 0xF0 would fit in three
            // bytes, and one above 0x8F after 0xF4 would go past U+10FFFF.
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The lead byte counts as well: a two-byte character with one byte left gives 1 <= 1 and
        // is declined before p[1] is read.
        if (end - p <= continuation) return false;
        for (int i = 1; i <= continuation; ++i) {
            auto c = static_cast<unsigned char>(p[i]);
            if (c < low || c > high) return false;
            // The narrowed range applies to the second byte alone; later ones may be anything from
            // 0x80 to 0xBF.
            low = 0x80;
            high = 0xBF;
        }
        p += continuation + 1;
        return true;
    }

    // Text already checked by String(): escapes turned into UTF-8.
    static void Unescape(std::string_view raw, std::string& out) {
        out.clear();
        out.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // Stays within `raw` because String() lets only complete escapes through; text it has
            // not checked must not be passed in.
            char e = raw[++i];
            switch (e) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto unit = [&](std::size_t at) {
                    std::uint32_t v = 0;
                    for (std::size_t k = 0; k < 4; ++k) v = v * 16 + static_cast<std::uint32_t>(HexDigit(raw[at + k]));
                    return v;
                };
                // `i` is at the 'u', so the digits begin at i + 1, and adding 4 leaves it on the
                // last digit for the loop to step over.
                std::uint32_t cp = unit(i + 1);
                i += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 3) - 0xDC00);
                    i += 6;
                }
                text::utf8::Append(out, cp);
                break;
            }
            default: out.push_back(e);  // " \ /
            }
        }
    }

    // Any JSON value at p, checked and passed over.
    bool SkipValue() {
        // The brackets still open, innermost last. Keeping them here instead of calling itself
        // bounds the stack that a deeply nested frame can use.
        char open[MaxDepth];
        int depth = 0;
        for (;;) {
            // A value.
            SkipSpace();
            if (p == end) return false;
            char c = *p;
            bool closed = true;
            if (c == '{' || c == '[') {
                ++p;
                SkipSpace();
                // An empty container is a complete value and takes no place on the stack, so the
                // depth test below concerns those with content.
                if (At(c == '{' ? '}' : ']')) {
                    ++p;
                } else {
                    if (depth == MaxDepth) return false;
                    open[depth++] = c;
                    closed = false;
                    // In an object a key and colon come before the value. With those read, the
                    // loop goes on to a value just as it does in an array.
                    if (c == '{' && !Key()) return false;
                }
            } else if (c == '"') {
                std::string_view raw;
                bool escaped = false;
                if (!String(raw, escaped)) return false;
            } else if (c == '-' || IsDigit(c)) {
                Number number;
                if (!ReadNumber(number)) return false;
            } else if (c == 't') {
                if (!Literal("true")) return false;
            } else if (c == 'f') {
                if (!Literal("false")) return false;
            } else if (c == 'n') {
                if (!Literal("null")) return false;
            } else {
                return false;
            }
            // A container was just opened, so its first value comes next rather than a comma or a
            // closing bracket.
            if (!closed) continue;
            // After a value: the next one, or the end of its containers.
            for (;;) {
                // The value asked for is complete and `p` is right behind it. For [1,{"a":2}] the
                // depth goes 1, 2, 1, 0: after the 2 this inner loop closes both containers before
                // it returns.
                if (depth == 0) return true;
                SkipSpace();
                if (At(',')) {
                    ++p;
                    if (open[depth - 1] == '{' && !Key()) return false;
                    break;
                }
                // The bracket has to match the innermost open one, so [1} is declined.
                if (!At(open[depth - 1] == '{' ? '}' : ']')) return false;
                ++p;
                --depth;
            }
        }
    }

    // An object's key and its colon.
    bool Key() {
        SkipSpace();
        std::string_view raw;
        bool escaped = false;
        // Escapes are allowed here, unlike for the keys of a message, because the key is checked
        // and then dropped.
        if (!At('"') || !String(raw, escaped)) return false;
        SkipSpace();
        if (!At(':')) return false;
        ++p;
        return true;
    }

    // The reading position, which each method leaves behind what it has taken. After a false it
    // may be anywhere, so the scanner cannot be used further.
    const char* p;
    const char* end;
};

}  // namespace

ClientMessageDecoder::Result ClientMessageDecoder::Decode(std::string_view frame) const {
    Result result;
    DecodeInto(frame, result);
    return result;
}

// Replaces the content of `out` and reuses its storage, so a caller can pass the same result for
// frame after frame. When Scan declines, its leftovers are written over by the new builder and cut
// off by Finish.
void ClientMessageDecoder::DecodeInto(std::string_view frame, Result& out) const {
    if (Scan(frame, out)) return;
    ResultBuilder builder(out);
    DecodeDocument(frame, maxFrameBytes, builder);
    builder.Finish();
}

// Takes the parser path even for frames the scanner would accept, so its result can be compared
// with that of Decode.
ClientMessageDecoder::Result ClientMessageDecoder::DecodeFull(std::string_view frame) const {
    Result result;
    ResultBuilder builder(result);
    DecodeDocument(frame, maxFrameBytes, builder);
    builder.Finish();
    return result;
}

bool ClientMessageDecoder::Scan(std::string_view frame, Result& out) const {
    // Left to DecodeDocument, which reports the size and the limit to the client.
    if (frame.size() > maxFrameBytes) return false;
    ResultBuilder builder(out);
    // Finish is left out on this way out, so `out` may hold half-decoded messages; it has a
    // meaning only when Scan returns true, and `failures` is empty then.
    if (!Scanner(frame).Frame(builder)) return false;
    builder.Finish();
    return true;
}

}  // namespace net
