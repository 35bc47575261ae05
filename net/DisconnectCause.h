#pragma once
#include <string_view>

namespace net {

// Why the client is no longer connected. Name() gives the text the game
// writes into its diagnostic line.
class DisconnectCause {
public:
    enum class Value {
        None,
        DisconnectByClient,  // Disconnect() was called
        ConnectFailed,  // the service could not be reached
        ConnectionLost,  // the link broke without a word from the service
        ServerShutdown,
        ProtocolViolation,  // repeated malformed or refused messages
        Flood,  // repeatedly over the message rate
        TooSlow,  // this device did not read its messages fast enough
        HandshakeTimeout,
        VersionMismatch,  // another protocol version
        ServerFull,
        Replaced,  // the same member rejoined over another connection
        TooManyConnections,  // too many new connections from this device's address
        ServerClosed,  // any other close by the service
    };

    static std::string_view Name(Value cause);
    // Maps a cause text of the service's "bye" to a value.
    static Value FromByeCause(std::string_view cause);
};

}  // namespace net
