/*
 * Binds the fields of a ServerSettings to named options and fills them from the command line, a
 * config file or single name and value pairs. Table builds the bindings, and each entry point
 * makes a table of its own, over the object being set or over a fresh one when only defaults are
 * to be printed. ParseArguments drives a start: it collects the arguments, applies the config
 * file's name, loads that file and then applies the remaining arguments over it.
 */
#include "net/server/ServerSettings.h"

#include <fstream>

#include "cmdline/OptionTable.h"

namespace net {
namespace {

using cmdline::OptionTable;

// Every setting, bound to `s`. Reading the command line and config files,
// the help and the settings table of docs/server.md all come from this one
// table, the defaults shown from a ServerSettings as it is built.
OptionTable Table(ServerSettings& s) {
    // The table refers to the fields of `s`, and the db option's `show` captures `s` by reference,
    // so `s` must outlive the returned table.
    OptionTable t;
    RoomServer::Limits& l = s.limits;
    // The fields are of several widths; each range is given in the field's own type.
    auto whole = [&](const char* name, const char* value, const char* help, auto& field, std::int64_t min,
                     std::int64_t max) {
        using T = std::remove_reference_t<decltype(field)>;
        // Both bounds must fit the type of the field, since the casts would silently change a
        // larger one: 1 << 50 suits the 64-bit analyticsMaxBytes but would not suit an int such as
        // port.
        t.Whole(name, value, help, field, static_cast<T>(min), static_cast<T>(max));
    };
    // Rates and bursts share one range that starts at 0.1, so 0 is not offered as a way to switch
    // a limit off.
    auto rate = [&](const char* name, const char* help, double& field) { t.Number(name, "N", help, field, 0.1, 1e6); };
    t.Text("config", "FILE", "read settings from FILE (lines 'name = value', # comments); the command line wins",
           s.configFile, "a file name")
        .CommandLineOnly()
        .NoDefault();
    t.Text("address", "ADDR", "address to listen on (0.0.0.0 for a local network)", s.address, "an address");
    whole("port", "N", "port for WebSocket and HTTP (0: any free one, named in the log)", s.port, 0, 65535);
    t.Text("static", "DIR", "serve the files of this folder over HTTP", s.staticDir);
    // The program puts the database in the user's data folder (see ServerSettings.h).
    t.Text("db", "FILE", "SQLite file for analytics events (empty: off, batches get 503)", s.databasePath).show = [&s] {
        // Help and the settings table are printed from a fresh object whose path is empty; they
        // show this text, with the variable unexpanded, instead of a blank. It is for display and
        // does not set the path.
        return s.databasePath.empty() ? std::string("$XDG_DATA_HOME/snakes-and-ladders/snakes-analytics.db")
                                      : s.databasePath;
    };
    t.List("allow-origin", "ORIGIN",
           "also accept browsers from this origin, e.g. http://example.org:8080 (repeatable, comma-separated; * for any)",
           s.allowOrigins);
    t.List("public-host", "NAME",
           "a host name the service is reached by, e.g. snakes.example.org (repeatable, comma-separated); "
           "pages of other names are refused unless allowed",
           s.publicHosts);
    t.Text("analytics-key", "KEY", "require this X-Api-Key on analytics batches", s.analyticsKey);
    t.Number("analytics-rate", "N", "analytics batches per second and address", s.analyticsRate, 0.01, 1e6);
    t.Number("analytics-burst", "N", "analytics batches in a burst", s.analyticsBurst, 1, 1e6);
    t.Number("analytics-service-rate", "N", "analytics batches per second for the whole service",
             s.analyticsServiceRate, 0.01, 1e6);
    t.Number("analytics-service-burst", "N", "analytics batches in a burst for the whole service",
             s.analyticsServiceBurst, 1, 1e6);
    whole("analytics-queue", "N", "analytics batches waiting to be stored; more get 503", s.analyticsQueue, 1, 100000);
    // The bound needs a 64-bit one: shifting a plain int by 50 would be undefined.
    whole("analytics-max-bytes", "N", "size cap of the analytics database (0: none)", s.analyticsMaxBytes, 0,
          std::int64_t(1) << 50);
    // The words stand for the two values of the bool field, so "refuse" stores false in
    // analyticsDropOldest.
    t.Choice("analytics-when-full", "at the size cap, drop the oldest events or refuse new batches",
             s.analyticsDropOldest, {{"drop-oldest", true}, {"refuse", false}});
    whole("idle-timeout-ms", "MS", "close a link that answers no ping for this long", s.idleTimeoutMs, 1000, 3600000);
    whole("upgrade-timeout-ms", "MS", "time for an HTTP request or WebSocket upgrade", s.upgradeTimeoutMs, 100, 600000);
    whole("hello-timeout-ms", "MS", "time for a new connection to say hello", l.helloTimeoutMs, 100, 600000);
    whole("max-connections", "N",
          "links at once, HTTP and WebSocket (lowered to what the open-files limit holds); more get 503 or bye serverFull",
          l.maxConnections, 1, 1000000);
    whole("max-rooms", "N", "rooms at once", l.maxRooms, 1, 1000000);
    whole("max-members", "N", "members of one room at most", l.maxMembersPerRoom, 1, 255);
    whole("max-objects", "N", "network-created objects of one room", l.maxObjectsPerRoom, 1, 100000);
    whole("max-frame-bytes", "N", "largest frame accepted", l.maxFrameBytes, 256, 1 << 20);
    whole("max-outbound-bytes", "N", "bytes queued for one slow client before it is dropped", l.maxOutboundBytes, 4096,
          1 << 30);
    rate("message-rate", "messages per second and connection", l.messageRate);
    rate("message-burst", "messages in a burst", l.messageBurst);
    whole("flood-limit", "N", "messages dropped for rate before a disconnect", l.floodLimit, 1, 1000000);
    whole("max-strikes", "N", "refused messages before a disconnect", l.maxStrikes, 1, 1000000);
    // The upper bound of 86400000 ms is 24 hours, the same for the three room times here.
    whole("max-member-ttl-ms", "MS", "cap on a room's member time-to-live", l.maxMemberTtlMs, 0, 86400000);
    whole("max-empty-room-ttl-ms", "MS", "cap on a room's empty-room time-to-live", l.maxEmptyRoomTtlMs, 0, 86400000);
    whole("lonely-room-ttl-ms", "MS", "cap on both times of a room nobody but its creator joined", l.lonelyRoomTtlMs, 0,
          86400000);
    whole("max-room-property-bytes", "N", "keys and values of one room's properties together", l.maxRoomPropertyBytes,
          64, 1 << 24);
    whole("max-rooms-per-connection", "N", "rooms one connection created that are still alive",
          l.maxRoomsPerConnection, 1, 1000000);
    whole("max-rooms-per-address", "N", "rooms created from one address that are still alive", l.maxRoomsPerAddress,
          1, 1000000);
    rate("connection-rate-per-address", "new connections per second from one address", l.connectionRatePerAddress);
    rate("connection-burst-per-address", "new connections in a burst from one address", l.connectionBurstPerAddress);
    rate("failed-rejoin-rate-per-address", "rejoins with a wrong secret per second from one address",
         l.failedRejoinRatePerAddress);
    rate("failed-rejoin-burst-per-address", "rejoins with a wrong secret in a burst from one address",
         l.failedRejoinBurstPerAddress);
    whole("threads", "N", "socket threads (0: one per core the process may run on, at most 8); rooms are shared by all",
          s.threads, 0, 64);
    whole("links-per-thread", "N", "links a socket thread takes before the next thread is used (1: spread evenly)",
          s.linksPerThread, 1, 1000000);
    whole("max-pending-per-address", "N",
          "links of one address that have not yet said hello (HTTP or WebSocket) at once; more are refused",
          s.maxPendingPerAddress, 1, 1000000);
    using IoUring = ServerSettings::IoUring;
    t.Choice("io-uring",
             "write every link's frames of a round in one io_uring submission (auto: where the kernel allows it, "
             "on: refuse to start without it, off: one sendmsg per link)",
             s.ioUring, {{"auto", IoUring::Auto}, {"on", IoUring::On}, {"off", IoUring::Off}});
    t.Flag("quiet", "no connection log", s.quiet);
    t.Flag("settings-table", "the settings as the Markdown table of docs/server.md", s.settingsTable).CommandLineOnly();
    return t;
}

// Strips blanks, tabs and carriage returns from both ends, so a file with Windows line ends reads
// the same. Text of nothing else gives an empty string, and that case must return early because
// there is no first character to cut from.
std::string Trim(const std::string& text) {
    std::size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    std::size_t b = text.find_last_not_of(" \t\r");
    return text.substr(a, b - a + 1);
}

}  // namespace

// Builds a new table for each call, so the check for a setting given twice does not reach across
// calls: a second Apply of the same name replaces the first value.
bool ServerSettings::Apply(const std::string& name, const std::string& value, std::string& error) {
    OptionTable table = Table(*this);
    OptionTable::Result r = table.Set(name, value);
    error = r.error;
    return r.ok;
}

bool ServerSettings::LoadConfigFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read config file '" + path + "'";
        return false;
    }
    // One table for the whole file: a setting given twice in it is refused.
    OptionTable table = Table(*this);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string text = Trim(line);
        // A comment is recognised at the start of the trimmed line; a # further along stays part
        // of the value.
        if (text.empty() || text[0] == '#') continue;
        // The first = divides the line, so a value may contain more of them: "analytics-key = a=b"
        // gives the value "a=b".
        std::size_t eq = text.find('=');
        // A line without = is taken as a name with an empty value, the form in which a flag such
        // as quiet can stand alone.
        std::string name = Trim(eq == std::string::npos ? text : text.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : Trim(text.substr(eq + 1));
        if (OptionTable::Result r = table.Set(name, value); !r) {
            // The message leads with file and line, as in "my.conf:3: ...". Lines before the bad
            // one have already gone through the table, so after a failure the settings may be
            // partly changed.
            error = path + ":" + std::to_string(number) + ": " + r.error;
            return false;
        }
    }
    return true;
}

// Returns true for --help as well when the arguments are sound, so the caller has to look at
// `help` before it starts anything. Needs argc of at least 1, as argv[0] is skipped as the program
// name.
bool ServerSettings::ParseArguments(int argc, const char* const* argv, std::string& error) {
    // The config file is read before the command line's other settings are
    // applied, so the command line wins wherever it stands.
    OptionTable table = Table(*this);
    std::vector<OptionTable::Given> given;
    // Read only collects the settings in `given`; they take effect in the passes below, which lets
    // the order of the arguments differ from the order of applying.
    OptionTable::Result r = table.Read(std::vector<std::string>(argv + 1, argv + argc), given);
    if (r.help) help = true;
    // A request for help ends here, before the config file is opened, so help still works when
    // that file is missing or broken.
    if (!r || r.help) {
        error = r.error.empty() ? "" : r.error + " (see --help)";
        return r.ok;
    }
    // First pass: just the file's name, which must be in configFile before the load.
    for (const OptionTable::Given& g : given)
        if (g.option->name == "config" && !(r = table.Apply(g))) break;
    // LoadConfigFile has its own table, so a name found both in the file and on the command line
    // is no duplicate. It has already set `error` when it fails, hence the direct return.
    if (r && !configFile.empty() && !LoadConfigFile(configFile, error)) return false;
    // Second pass, over the file's values: with "port = 8000" in the file and --port 9000 --config
    // FILE as arguments, port goes to 8000 and then to 9000. After a first failure the remaining
    // arguments are skipped, which keeps that failure's message in `r`.
    for (const OptionTable::Given& g : given)
        if (r && g.option->name != "config") r = table.Apply(g);
    if (!r) error = r.error;
    return r.ok;
}

// Works on a fresh object, so the defaults shown do not depend on what was parsed before. The text
// is complete before `defaults` and the table bound to it go away.
std::string ServerSettings::Help() {
    ServerSettings defaults;
    OptionTable table = Table(defaults);
    return "snakes-server: the room service of Snakes & Ladders (WebSocket and HTTP on one port)\n\n"
           "Usage: " +
           table.Synopsis("snakes-server", "[--config] [--NAME VALUE]...") + "\n\n" + table.OptionsHelp();
}

std::string ServerSettings::SettingsTable() {
    ServerSettings defaults;
    return Table(defaults).MarkdownTable();
}

}  // namespace net
