// snakes-server: serves the room protocol over WebSocket and the HTTP
// endpoints on one port until SIGINT or SIGTERM, then tells every client
// why it goes and closes their connections.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "ServerLog.h"
#include "net/native/WebSocketServer.h"
#include "net/server/ServerSettings.h"

namespace {

net::WebSocketServer* running = nullptr;
// Set by the signal handler and read by the watcher thread: an atomic, as a
// plain sig_atomic_t is only safe within one thread.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int signal) { stopSignal = signal; }

}  // namespace

int main(int argc, char** argv) {
    net::ServerSettings settings;
    std::string error;
    if (!settings.ParseArguments(argc, argv, error)) {
        std::fprintf(stderr, "snakes-server: %s\n", error.c_str());
        return 2;
    }
    if (settings.help) {
        std::fputs(net::ServerSettings::Help().c_str(), stdout);
        return 0;
    }
    net::WebSocketServer server(settings, {}, [](std::string_view line) { ServerLog::Write(line); });
    if (!server.Listen(error)) {
        std::fprintf(stderr, "snakes-server: %s\n", error.c_str());
        return 1;
    }
    running = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    ServerLog::Write("listening on " + settings.address + ":" + std::to_string(server.Port()) +
                     (settings.staticDir.empty() ? "" : ", static files from " + settings.staticDir) +
                     (settings.databasePath.empty() ? ", analytics off" : ", analytics into " + settings.databasePath));
    // The signal handler only sets a flag; this watcher turns it into a stop.
    std::thread watcher([&server] {
        while (stopSignal == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.Stop("serverShutdown");
    });
    server.Run();
    if (stopSignal == 0) stopSignal = -1;
    watcher.join();
    ServerLog::Write("stopped");
    running = nullptr;
    return 0;
}
