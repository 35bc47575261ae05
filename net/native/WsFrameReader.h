#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// Reads the frames a WebSocket client sends (RFC 6455, no extensions) out
// of the bytes received so far: masked frames, messages in fragments, ping,
// pong and close between them. A message that arrives in one frame is
// unmasked in place and handed out without a copy.
class WsFrameReader {
public:
    enum class Kind {
        NeedMore,  // the bytes end inside a frame
        Fragment,  // part of a message, kept inside (payload: this frame's bytes): call again
        Message,   // a whole text or binary message
        Ping,
        Pong,
        Close,
        Error  // the link must end: close with `code`
    };
    struct Item {
        Kind kind = Kind::NeedMore;
        std::string_view payload;  // valid until the next call
        std::uint16_t code = 0;  // Close: the peer's code (1005: none); Error: the code to answer
        std::size_t size = 0;  // Error 1009: the size the frame announced
    };

    // Frame opcodes (RFC 6455 5.2).
    static constexpr unsigned char OpContinuation = 0x0;
    static constexpr unsigned char OpText = 0x1;
    static constexpr unsigned char OpBinary = 0x2;
    static constexpr unsigned char OpClose = 0x8;
    static constexpr unsigned char OpPing = 0x9;
    static constexpr unsigned char OpPong = 0xA;

    // Close codes the reader answers with.
    static constexpr std::uint16_t ProtocolError = 1002;
    static constexpr std::uint16_t BadData = 1007;
    static constexpr std::uint16_t TooBig = 1009;

    explicit WsFrameReader(std::size_t maxMessageBytes) : maxMessage(maxMessageBytes) {}

    // Reads one frame from `data` (unmasking it there), adding the bytes it
    // used to `consumed`. Fragments of a message are gathered inside; the
    // message comes out with its last fragment.
    Item Next(char* data, std::size_t size, std::size_t& consumed);

    // Frame headers a server writes (unmasked, final): the header's size.
    static std::size_t WriteHeader(unsigned char* out, unsigned char opcode, std::size_t payloadBytes);
    static bool ValidUtf8(std::string_view text);

private:
    std::size_t maxMessage;
    std::string fragments;
    bool inMessage = false;
    bool messageIsText = false;
};

}  // namespace net
