/*
 * Turns causes into diagnostic text, and the service's "bye" texts into causes. The two directions
 * are not inverses: FromByeCause never yields None, DisconnectByClient, ConnectFailed or
 * ConnectionLost, which no "bye" text maps to.
 */
#include "net/DisconnectCause.h"

#include "net/Protocol.h"

namespace net {

std::string_view DisconnectCause::Name(Value cause) {
    switch (cause) {
    case Value::None: return "None";
    case Value::DisconnectByClient: return "DisconnectByClient";
    case Value::ConnectFailed: return "ConnectFailed";
    case Value::ConnectionLost: return "ConnectionLost";
    case Value::ServerShutdown: return "ServerShutdown";
    case Value::ProtocolViolation: return "ProtocolViolation";
    case Value::Flood: return "Flood";
    case Value::TooSlow: return "TooSlow";
    case Value::HandshakeTimeout: return "HandshakeTimeout";
    case Value::VersionMismatch: return "VersionMismatch";
    case Value::ServerFull: return "ServerFull";
    case Value::Replaced: return "Replaced";
    case Value::TooManyConnections: return "TooManyConnections";
    case Value::ServerClosed: return "ServerClosed";
    }
    // Reached only by a number cast to Value that matches no enumerator. With no default case
    // above, a compiler can warn when a new cause lacks its text.
    return "None";
}

DisconnectCause::Value DisconnectCause::FromByeCause(std::string_view cause) {
    using C = Protocol::Causes;
    if (cause == C::ServerShutdown) return Value::ServerShutdown;
    if (cause == C::ProtocolViolation) return Value::ProtocolViolation;
    if (cause == C::Flood) return Value::Flood;
    if (cause == C::TooSlow) return Value::TooSlow;
    if (cause == C::HandshakeTimeout) return Value::HandshakeTimeout;
    if (cause == C::VersionMismatch) return Value::VersionMismatch;
    if (cause == C::ServerFull) return Value::ServerFull;
    if (cause == C::Replaced) return Value::Replaced;
    if (cause == C::TooManyConnections) return Value::TooManyConnections;
    // The comparisons are exact, so a text differing even in letter case lands here and still
    // counts as a close by the service.
    return Value::ServerClosed;
}

}  // namespace net
