// snakes-server: serves the room protocol over WebSocket and the HTTP
// endpoints on one port until SIGINT or SIGTERM, then tells every client
// why it goes and closes their connections.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ServerLog.h"
#include "engine/DataDirectory.h"
#include "net/native/WebSocketServer.h"
#include "net/server/ServerSettings.h"

namespace {

// Every link is a descriptor, and the usual soft limit (1,024) is far below
// what max-connections allows: the soft limit goes up to the hard one, as
// far as the system lets a process go without privileges.
std::string RaiseOpenFilesLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return "open-files limit unknown";
    auto text = [](rlim_t n) { return n == RLIM_INFINITY ? std::string("unlimited") : std::to_string(n); };
    rlim_t before = limit.rlim_cur;
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::getrlimit(RLIMIT_NOFILE, &limit);
            return "open-files limit " + text(limit.rlim_cur) + " (could not raise it to " + text(limit.rlim_max) + ")";
        }
        return "open-files limit raised from " + text(before) + " to " + text(limit.rlim_cur);
    }
    return "open-files limit " + text(limit.rlim_cur);
}

// Analytics go to the user's data folder unless --db says otherwise, never
// into whatever folder the program was started from.
std::string DefaultDatabase() {
    engine::DataDirectory::Result folder = engine::DataDirectory::Resolve();
    if (!folder) return {};
    return (std::filesystem::path(folder.path) / "snakes-analytics.db").string();
}

}  // namespace

int main(int argc, char** argv) {
    net::ServerSettings settings;
    std::string defaultDatabase = DefaultDatabase();
    settings.databasePath = defaultDatabase;
    std::string error;
    if (!settings.ParseArguments(argc, argv, error)) {
        std::fprintf(stderr, "snakes-server: %s\n", error.c_str());
        return 2;
    }
    if (settings.help) {
        std::fputs(net::ServerSettings::Help().c_str(), stdout);
        return 0;
    }
    if (settings.settingsTable) {
        std::fputs(net::ServerSettings::SettingsTable().c_str(), stdout);
        return 0;
    }
    if (!settings.databasePath.empty() && settings.databasePath == defaultDatabase) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(defaultDatabase).parent_path(), ec);
    }
    std::string files = RaiseOpenFilesLimit();
    net::WebSocketServer server(settings, {}, [](std::string_view line) { ServerLog::Write(line); });
    if (!server.Listen(error)) {
        std::fprintf(stderr, "snakes-server: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // The service's own loop watches the signals: no handler of ours runs
    // inside a signal, and no thread polls for one.
    server.StopOnSignals({SIGINT, SIGTERM});
    ServerLog::Write(files + "; links at most " + std::to_string(server.LinkCap()) +
                     (static_cast<std::size_t>(server.LinkCap()) < settings.limits.maxConnections
                          ? " (fewer than max-connections " + std::to_string(settings.limits.maxConnections) + ")"
                          : ""));
    ServerLog::Write("listening on " + settings.address + ":" + std::to_string(server.Port()) +
                     (settings.staticDir.empty() ? "" : ", static files from " + settings.staticDir) +
                     (settings.databasePath.empty() ? ", analytics off" : ", analytics into " + settings.databasePath) +
                     ", " + std::to_string(server.SocketThreads()) + " socket threads, writes with " +
                     server.WritePath());
    server.Run();
    ServerLog::Write("stopped");
    return 0;
}
