/*
 * Runs a WebSocketServer on a thread of its own until Stop or destruction. The server pointer
 * doubles as the running flag: Start sets it only after listening has succeeded, so a failed Start
 * can be tried again, and Stop clears it.
 */
#include "net/native/EmbeddedServer.h"

#include <utility>

namespace net {

EmbeddedServer::~EmbeddedServer() { Stop(); }

ServerSettings EmbeddedServer::DefaultSettings() {
    ServerSettings settings;
    settings.address = "127.0.0.1";
    settings.databasePath.clear();
    settings.quiet = true;
    // A handful of local players need no more than one socket thread.
    settings.threads = 1;
    return settings;
}

EmbeddedServer::StartResult EmbeddedServer::Start(const ServerSettings& settings, std::string* error,
                                                  WebSocketServer::Logger logger) {
    if (server) return StartResult::Started;
    auto candidate = std::make_unique<WebSocketServer>(settings, RoomServer::Clock{}, std::move(logger));
    std::string why;
    bool inUse = false;
    if (!candidate->Listen(why, &inUse)) {
        if (error) *error = why;
        return inUse ? StartResult::PortInUse : StartResult::Failed;
    }
    server = std::move(candidate);
    thread = std::thread([s = server.get()] { s->Run(); });
    return StartResult::Started;
}

void EmbeddedServer::Stop() {
    if (!server) return;
    server->Stop();
    // The thread uses the server through a raw pointer, so it must end before the server is
    // destroyed.
    if (thread.joinable()) thread.join();
    server.reset();
}

void EmbeddedServer::Post(std::function<void(RoomServer&)> work) {
    if (server) server->Post(std::move(work));
}

}  // namespace net
