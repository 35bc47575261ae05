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
class ClientMessageDecoder {
public:
    struct Failure {
        std::string code;  // Protocol::Errors
        std::string message;
        std::string op;  // the operation, when it could be read
    };
    struct Result {
        std::vector<ClientMessage> messages;
        std::vector<Failure> failures;  // one per refused message
    };

    explicit ClientMessageDecoder(std::size_t maxFrameBytes) : maxFrameBytes(maxFrameBytes) {}

    Result Decode(std::string_view frame) const;

private:
    std::size_t maxFrameBytes;
};

}  // namespace net
