#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/server/RoomServer.h"

namespace net {

// Every setting of snakes-server, with its default. The same names work on
// the command line (--name value) and in a config file (name = value);
// the command line wins. Help() lists them all with a line each.
struct ServerSettings {
    std::string address = "127.0.0.1";
    int port = 7350;
    std::string staticDir;  // empty: no static files
    // The analytics database; empty: analytics off. snakes-server sets it to
    // snakes-analytics.db in the user's data folder before it reads the
    // command line; a service built into another program has none unless
    // it names one.
    std::string databasePath;
    std::vector<std::string> allowOrigins;  // browser origins besides the service's own
    // Host names the service is reached by (e.g. behind a proxy). A page's
    // own origin counts only when the Host it asked for is one of these, an
    // IP address or localhost, so a page on a name that was made to point
    // here (DNS rebinding) is refused.
    std::vector<std::string> publicHosts;
    std::string analyticsKey;  // empty: no key required
    double analyticsRate = 2;  // batches per second and address
    double analyticsBurst = 20;
    // Batches per second for the whole service, whatever their address.
    double analyticsServiceRate = 50;
    double analyticsServiceBurst = 100;
    std::size_t analyticsQueue = 64;  // batches waiting for the writer; more get 503
    std::uint64_t analyticsMaxBytes = 256ull << 20;  // database size cap; 0: none
    bool analyticsDropOldest = true;  // at the cap: drop the oldest events (else refuse new ones)
    std::int64_t idleTimeoutMs = 30000;  // a link with no pong for this long is closed
    std::int64_t upgradeTimeoutMs = 10000;  // HTTP request or WebSocket upgrade
    std::size_t maxHttpBodyBytes = 64 * 1024;
    bool quiet = false;  // no connection log
    int threads = 0;  // socket threads; 0: one per core, at most 8
    // New links go to the first thread with fewer than this many, else to
    // the least busy: a light load stays on one thread, where a wake-up
    // serves more messages.
    int linksPerThread = 500;
    // Links of one address in the HTTP or hello stage at once; more are
    // refused at once, so one address cannot hold the port with silent
    // connections.
    int maxPendingPerAddress = 128;
    // How the socket threads write: a round's writes to every link in one
    // io_uring submission, or one sendmsg per link. Auto uses io_uring where
    // the build and the kernel allow it; On refuses to start without it.
    enum class IoUring { Auto, On, Off };
    IoUring ioUring = IoUring::Auto;
    RoomServer::Limits limits;

    // Applies the command line. False with `error` set when an argument is
    // unknown, given twice or its value is unfit; `help` is set by --help.
    bool ParseArguments(int argc, const char* const* argv, std::string& error);
    bool LoadConfigFile(const std::string& path, std::string& error);
    // One setting by name, as a config file line gives it.
    bool Apply(const std::string& name, const std::string& value, std::string& error);
    static std::string Help();
    // The settings table of docs/server.md: one row per setting, with its
    // default, made from the same table as Help().
    static std::string SettingsTable();

    bool help = false;
    bool settingsTable = false;  // --settings-table
    std::string configFile;      // --config: read before the command line's other settings
};

}  // namespace net
