// The server's reading of client frames: masking, lengths, fragments,
// control frames and every frame a client must not send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/native/WsFrameReader.h"

namespace net {
namespace {

using Kind = WsFrameReader::Kind;

// A frame as a client writes it: masked with a fixed key.
std::string ClientFrame(unsigned char opcode, const std::string& payload, bool fin = true, bool masked = true,
                        unsigned char rsv = 0) {
    std::string out;
    // The top bit marks the final frame of a message: text opcode 0x1 gives 0x81 when final and
    // 0x01 when more follows. `rsv` is merged in unchecked so that a test can set reserved bits.
    out.push_back(static_cast<char>((fin ? 0x80 : 0) | rsv | opcode));
    std::size_t n = payload.size();
    unsigned char maskBit = masked ? 0x80 : 0;
    // Lengths up to 125 fit in the second byte itself. There 126 announces two more length bytes
    // and 127 announces eight, highest byte first: 300 is sent as 126, 0x01, 0x2C, with the mask
    // bit added to the first.
    if (n < 126) {
        out.push_back(static_cast<char>(maskBit | n));
    } else if (n <= 0xFFFF) {
        out.push_back(static_cast<char>(maskBit | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(maskBit | 127));
        // The length is widened to 64 bits because the first shift is by 56, which would be
        // undefined for a 32-bit size_t.
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xFF));
    }
    const unsigned char key[4] = {0x37, 0xfa, 0x21, 0x3d};
    if (masked) out.append(reinterpret_cast<const char*>(key), 4);
    // Byte i is XORed with key byte i % 4, so the receiver undoes it by the same step. An unmasked
    // frame carries neither key nor change.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>(masked ? payload[i] ^ static_cast<char>(key[i % 4]) : payload[i]));
    return out;
}

// What a reader gave for one stream: the finished items in order, the code of the Error or Close
// that ended it (0 if none did), and the number of bytes taken.
struct Read {
    std::vector<std::pair<Kind, std::string>> items;
    std::uint16_t code = 0;
    std::size_t consumed = 0;
};

// Feeds the bytes as they arrive in pieces of `step` and lists what comes out.
Read ReadAll(const std::string& bytes, std::size_t step, std::size_t max = 4096) {
    WsFrameReader reader(max);
    std::string buffer;
    Read r;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        buffer.append(bytes.substr(at, step));
        std::size_t used = 0;
        // One piece can complete several frames, so the reader is asked again until it needs more
        // bytes. Next() has to add to `used`, not overwrite it, for the offsets to hold.
        for (;;) {
            WsFrameReader::Item item = reader.Next(buffer.data() + used, buffer.size() - used, used);
            if (item.kind == Kind::NeedMore) break;
            if (item.kind == Kind::Fragment) continue;
            // The payload is copied at once, because the buffer it came from is erased below.
            r.items.emplace_back(item.kind, std::string(item.payload));
            // Error and Close are final, so bytes behind them are never offered to the reader.
            if (item.kind == Kind::Error || item.kind == Kind::Close) {
                r.code = item.code;
                r.consumed += used;
                return r;
            }
        }
        // Bytes not yet taken move to the front, where the next piece is joined to them.
        buffer.erase(0, used);
        r.consumed += used;
    }
    return r;
}

TEST(WsFrameReader, MessagesOfEveryLengthFormComeOutWholeHoweverTheBytesArrive) {
    const std::string small = R"({"op":"state","view":1001,"values":[3,"x"]})";
    const std::string medium(300, 'm');
    const std::string large(70000, 'L');
    // One message for each length form, the two-byte and eight-byte ones included, and an empty
    // one that consists of a header and key only.
    std::string stream = ClientFrame(0x1, small) + ClientFrame(0x2, medium) + ClientFrame(0x1, large) + ClientFrame(0x1, "");
    // A step of 1 splits every header and key, while the full size puts all four frames into one
    // buffer.
    for (std::size_t step : {std::size_t(1), std::size_t(7), std::size_t(1000), stream.size()}) {
        // The limit is raised from the default 4096 so that the 70000-byte message is allowed.
        Read r = ReadAll(stream, step, 100000);
        ASSERT_EQ(r.items.size(), 4u) << "step " << step;
        EXPECT_EQ(r.items[0].second, small);
        EXPECT_EQ(r.items[1].second, medium);
        EXPECT_EQ(r.items[2].second, large);
        EXPECT_EQ(r.items[3].second, "");
        for (const auto& item : r.items) EXPECT_EQ(item.first, Kind::Message);
        EXPECT_EQ(r.consumed, stream.size());
    }
}

TEST(WsFrameReader, FragmentsAreJoinedAndControlFramesMayComeBetweenThem) {
    // Only the first fragment carries the text opcode 0x1; the others use 0x0, and just the last
    // is final. The ping (0x9) and pong (0xA) sit between them, so they come out before the joined
    // message.
    std::string stream = ClientFrame(0x1, "{\"op\":", false) + ClientFrame(0x9, "are you there") +
                         ClientFrame(0x0, "\"ping\",", false) + ClientFrame(0xA, "") + ClientFrame(0x0, "\"t\":1}") +
                         ClientFrame(0x8, std::string("\x03\xe8" "bye", 5));
    for (std::size_t step : {std::size_t(1), stream.size()}) {
        Read r = ReadAll(stream, step);
        ASSERT_EQ(r.items.size(), 4u);
        EXPECT_EQ(r.items[0], std::make_pair(Kind::Ping, std::string("are you there")));
        EXPECT_EQ(r.items[1], std::make_pair(Kind::Pong, std::string()));
        EXPECT_EQ(r.items[2], std::make_pair(Kind::Message, std::string(R"({"op":"ping","t":1})")));
        // The first two payload bytes of a close are its code, 0x03E8 or 1000, and only the rest
        // is given as payload.
        EXPECT_EQ(r.items[3], std::make_pair(Kind::Close, std::string("bye")));
        EXPECT_EQ(r.code, 1000);
    }
}

TEST(WsFrameReader, AFrameNoClientMaySendEndsTheLinkWithItsCode) {
    struct Case {
        const char* what;
        std::string bytes;
        std::uint16_t code;
    };
    // Several cases sit just past a rule: a ping may carry 125 bytes at most, so 126 is too long,
    // and 0x03ED is 1005, a code that must not be sent in a frame. The two 3000-byte fragments
    // each fit the limit of 4096, but their sum of 6000 does not.
    const std::vector<Case> cases = {
        {"unmasked", ClientFrame(0x1, "hi", true, false), WsFrameReader::ProtocolError},
        {"reserved bit", ClientFrame(0x1, "hi", true, true, 0x40), WsFrameReader::ProtocolError},
        {"reserved opcode", ClientFrame(0x3, "hi"), WsFrameReader::ProtocolError},
        {"continuation first", ClientFrame(0x0, "hi"), WsFrameReader::ProtocolError},
        {"new message inside a fragmented one", ClientFrame(0x1, "a", false) + ClientFrame(0x1, "b"), WsFrameReader::ProtocolError},
        {"fragmented ping", ClientFrame(0x9, "x", false), WsFrameReader::ProtocolError},
        {"long ping", ClientFrame(0x9, std::string(126, 'p')), WsFrameReader::ProtocolError},
        {"close of one byte", ClientFrame(0x8, "x"), WsFrameReader::ProtocolError},
        {"close with a reserved code", ClientFrame(0x8, std::string("\x03\xed", 2)), WsFrameReader::ProtocolError},
        {"text that is not UTF-8", ClientFrame(0x1, "caf\xc3"), WsFrameReader::BadData},
        {"message over the limit", ClientFrame(0x1, std::string(5000, 'x')), WsFrameReader::TooBig},
        {"fragments over the limit", ClientFrame(0x1, std::string(3000, 'x'), false) + ClientFrame(0x0, std::string(3000, 'x')),
         WsFrameReader::TooBig},
    };
    for (const Case& c : cases) {
        Read r = ReadAll(c.bytes, c.bytes.size());
        ASSERT_FALSE(r.items.empty()) << c.what;
        // Only the last item is checked, since the error must end the reading.
        EXPECT_EQ(r.items.back().first, Kind::Error) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
    }
}

TEST(WsFrameReader, AnOversizedFrameIsRefusedFromItsHeaderAlone) {
    // The header is two bytes plus eight of length. Neither masking key nor payload is offered, so
    // the refusal can rest only on the announced 70000 bytes.
    std::string frame = ClientFrame(0x1, std::string(70000, 'x'));
    WsFrameReader reader(4096);
    std::size_t used = 0;
    // Only the ten header bytes have arrived.
    WsFrameReader::Item item = reader.Next(frame.data(), 10, used);
    EXPECT_EQ(item.kind, Kind::Error);
    EXPECT_EQ(item.code, WsFrameReader::TooBig);
    EXPECT_EQ(item.size, 70000u);
}

TEST(WsFrameReader, ServerHeadersUseTheShortestLengthForm) {
    unsigned char header[10];
    ASSERT_EQ(WsFrameReader::WriteHeader(header, 0x1, 125), 2u);
    // A server does not mask, so the second byte is the plain length without 0x80.
    EXPECT_EQ(header[0], 0x81);
    EXPECT_EQ(header[1], 125);
    ASSERT_EQ(WsFrameReader::WriteHeader(header, 0x8, 126), 4u);
    EXPECT_EQ(header[0], 0x88);
    EXPECT_EQ(header[1], 126);
    EXPECT_EQ((header[2] << 8) | header[3], 126);
    ASSERT_EQ(WsFrameReader::WriteHeader(header, 0x1, 65536), 10u);
    EXPECT_EQ(header[1], 127);
    // The eight length bytes fill header[2] to header[9], highest first, so header[7] counts units
    // of 65536 and a single 1 there is the whole length.
    EXPECT_EQ(header[7], 1);
    EXPECT_EQ(header[8], 0);
    EXPECT_EQ(header[9], 0);
}

TEST(WsFrameReader, Utf8ChecksRefuseOverlongSurrogateAndCutSequences) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The valid texts cover ASCII beyond eight bytes and sequences of two, three and four bytes.
    // The literal is split before "e" because a hex escape would otherwise swallow that letter as
    // another digit.
    const std::vector<Case> cases = {
        {"plain ascii text that is longer than eight bytes", true},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x8e\xb2", true},
        {"\xc0\xaf", false},          // overlong '/'
        {"\xe0\x80\xaf", false},      // overlong, three bytes
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"abc\xe2\x82", false},       // cut short
        {"\x80", false},              // a lone continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(WsFrameReader::ValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace net
