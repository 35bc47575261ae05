/*
 * Turns received bytes into WebSocket frames one at a time, and builds the headers for outgoing
 * ones. Next checks a frame's header before its payload has arrived, so a bad or oversized frame
 * is refused early, and changes neither the bytes nor the reader until the whole frame is there. A
 * caller repeats the call behind the bytes consumed until it gets NeedMore, then calls again with
 * the same unfinished bytes plus more. State kept between calls concerns only the message being
 * gathered from fragments.
 */
#include "net/native/WsFrameReader.h"

#include <algorithm>
#include <cstring>

#include "text/Utf8.h"

namespace net {
namespace {

WsFrameReader::Item Fail(std::uint16_t code, std::size_t size = 0) {
    WsFrameReader::Item item;
    item.kind = WsFrameReader::Kind::Error;
    item.code = code;
    item.size = size;
    return item;
}

// The four key bytes repeat over the payload. Whole words cover two repeats, so the tail starts at
// key[0] again: of 11 bytes, 8 go as a word and the last 3 use key[0] to key[2].
void Unmask(char* data, std::size_t size, const unsigned char key[4]) {
    std::uint32_t key32;
    std::memcpy(&key32, key, 4);
    std::uint64_t key64 = (static_cast<std::uint64_t>(key32) << 32) | key32;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        word ^= key64;
        std::memcpy(data + i, &word, 8);
    }
    for (; i < size; ++i) data[i] = static_cast<char>(data[i] ^ key[i & 3]);
}

// 1005 and 1006 only report a missing code or a lost link locally and may not appear in a frame;
// 1004 is reserved.
bool ValidCloseCode(std::uint16_t code) {
    if (code >= 3000 && code <= 4999) return true;
    return code >= 1000 && code <= 1011 && code != 1004 && code != 1005 && code != 1006;
}

}  // namespace

WsFrameReader::Item WsFrameReader::Next(char* data, std::size_t size, std::size_t& consumed) {
    Item item;
    if (size < 2) return item;
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    bool fin = (bytes[0] & 0x80) != 0;
    unsigned char opcode = bytes[0] & 0x0F;
    if ((bytes[0] & 0x70) != 0) return Fail(ProtocolError);  // no extension was agreed
    if ((bytes[1] & 0x80) == 0) return Fail(ProtocolError);  // clients always mask
    std::uint64_t length = bytes[1] & 0x7F;
    std::size_t header = 2;
    if (length == 126) {
        if (size < 4) return item;
        length = (static_cast<std::uint64_t>(bytes[2]) << 8) | bytes[3];
        header = 4;
    } else if (length == 127) {
        if (size < 10) return item;
        length = 0;
        for (int i = 2; i < 10; ++i) length = (length << 8) | bytes[i];
        // The top bit must be zero; this also keeps the sum with the gathered fragments below from
        // wrapping.
        if (length >> 63) return Fail(ProtocolError);
        header = 10;
    }
    bool control = (opcode & 0x8) != 0;
    if (control) {
        if (!fin || length > 125) return Fail(ProtocolError);
        if (opcode != OpClose && opcode != OpPing && opcode != OpPong) return Fail(ProtocolError);
    } else {
        if (opcode != OpContinuation && opcode != OpText && opcode != OpBinary) return Fail(ProtocolError);
        if (opcode == OpContinuation && !inMessage) return Fail(ProtocolError);
        if (opcode != OpContinuation && inMessage) return Fail(ProtocolError);
        // Refused from its header: the payload is never read.
        std::uint64_t total = (inMessage ? fragments.size() : 0) + length;
        // The limit holds for the message, not the frame: with a limit of 4096 and 4000 bytes
        // gathered, a fragment of 100 is refused.
        if (total > maxMessage) return Fail(TooBig, static_cast<std::size_t>(std::min<std::uint64_t>(total, SIZE_MAX)));
    }
    if (size < header + 4) return item;
    unsigned char key[4];
    std::memcpy(key, bytes + header, 4);
    header += 4;
    // Must come before Unmask: a partial frame is passed in again later, and unmasking twice would
    // restore the masked bytes.
    if (size - header < length) return item;
    char* payload = data + header;
    auto n = static_cast<std::size_t>(length);
    Unmask(payload, n, key);
    consumed += header + n;

    if (control) {
        // Control frames return without touching the fragment state, so a ping may arrive in the
        // middle of a message.
        item.payload = std::string_view(payload, n);
        if (opcode == OpPing) item.kind = Kind::Ping;
        else if (opcode == OpPong) item.kind = Kind::Pong;
        else {
            item.kind = Kind::Close;
            item.code = 1005;
            if (n == 1) return Fail(ProtocolError);
            if (n >= 2) {
                // High byte first: 0x03 0xE8 gives 1000.
                item.code = static_cast<std::uint16_t>((static_cast<unsigned char>(payload[0]) << 8) |
                                                       static_cast<unsigned char>(payload[1]));
                if (!ValidCloseCode(item.code)) return Fail(ProtocolError);
                item.payload = std::string_view(payload + 2, n - 2);
                if (!ValidUtf8(item.payload)) return Fail(BadData);
            }
        }
        return item;
    }
    // Continuations carry no type, so the first frame's is remembered.
    if (opcode != OpContinuation) messageIsText = opcode == OpText;
    if (fin && !inMessage) {
        item.payload = std::string_view(payload, n);
    } else {
        // Cleared when the next fragmented message starts, not on delivery, because the delivered
        // payload points into this buffer.
        if (!inMessage) fragments.clear();
        fragments.append(payload, n);
        inMessage = !fin;
        if (!fin) {
            item.kind = Kind::Fragment;
            item.payload = std::string_view(payload, n);
            return item;
        }
        item.payload = fragments;
    }
    // Checked on the whole message, since a character may be split between fragments.
    if (messageIsText && !ValidUtf8(item.payload)) return Fail(BadData);
    item.kind = Kind::Message;
    return item;
}

// `out` needs room for up to 10 bytes. A length of 300 is written as 126, 0x01, 0x2C.
std::size_t WsFrameReader::WriteHeader(unsigned char* out, unsigned char opcode, std::size_t payloadBytes) {
    out[0] = static_cast<unsigned char>(0x80 | opcode);
    if (payloadBytes < 126) {
        out[1] = static_cast<unsigned char>(payloadBytes);
        return 2;
    }
    if (payloadBytes <= 0xFFFF) {
        out[1] = 126;
        out[2] = static_cast<unsigned char>(payloadBytes >> 8);
        out[3] = static_cast<unsigned char>(payloadBytes);
        return 4;
    }
    out[1] = 127;
    auto n = static_cast<std::uint64_t>(payloadBytes);
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<unsigned char>(n >> (56 - 8 * i));
    return 10;
}

bool WsFrameReader::ValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        // Plain ASCII, eight bytes at a time: the protocol's usual text.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Anything else goes through the shared decoder's rules.
        char32_t cp;
        std::size_t length = text::utf8::Decode(text, i, cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace net
