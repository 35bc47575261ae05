#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "net/server/ClientMessage.h"

namespace net {

// Turns one text frame from a client into messages. A frame holds one
// message object or an array of them. Nothing here throws: every failure is
// an error code of the protocol and a message saying what was wrong.
//
// The messages a match sends all the time (state, rpc, event, ping) are read
// by a strict scanner straight from the text, without building a document.
// Whatever the scanner does not take as it stands (other operations, any
// refused message, unusual spellings) goes to the full JSON parser, so both
// ways give the same messages and the same failures.
//
// Why a scanner of our own beside a JSON library: these four messages are
// nearly everything a match sends, each is decoded once per arrival on the
// relay's path, and building a document for one costs about eight times as
// much (snakes_net_codec_bench on one pinned core, medians of 5: a state
// message 115 ns scanned, 74 ns into a kept result, 911 ns through the
// parser). The price is a second reading of the same grammar, which is why
// the tests and the fuzz target hold the scanner to the parser's answers.
class ClientMessageDecoder {
public:
    struct Failure {
        std::string code;  // Protocol::Errors
        std::string message;
        std::string op;  // the operation, when it could be read
        bool operator==(const Failure& other) const = default;
    };
    struct Result {
        std::vector<ClientMessage> messages;
        std::vector<Failure> failures;  // one per refused message
        bool operator==(const Result& other) const = default;
    };

    explicit ClientMessageDecoder(std::size_t maxFrameBytes) : maxFrameBytes(maxFrameBytes) {}

    Result Decode(std::string_view frame) const;
    // Decode into a result kept from an earlier frame: its messages' texts and
    // lists are reused, so a steady stream of small messages allocates little.
    void DecodeInto(std::string_view frame, Result& out) const;
    // Always through the full parser: the reference the scanner is held to.
    Result DecodeFull(std::string_view frame) const;
    // The scanner alone: true when it decoded the whole frame into out, false
    // when the frame needs the full parser (out is then to be discarded).
    bool Scan(std::string_view frame, Result& out) const;

private:
    std::size_t maxFrameBytes;
};

}  // namespace net
