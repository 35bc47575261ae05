#include "net/server/ServerSettings.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <sstream>

namespace net {
namespace {

bool ParseInt(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) return false;
    out = v;
    return true;
}

bool ParseNumber(const std::string& text, double min, double max, double& out) {
    std::istringstream in(text);
    double v = 0;
    char rest = 0;
    if (!(in >> v) || (in >> rest) || v < min || v > max) return false;
    out = v;
    return true;
}

bool AppendList(std::vector<std::string>& list, const std::string& value) {
    std::stringstream in(value);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
        if (a != std::string::npos) list.push_back(item.substr(a, b - a + 1));
    }
    return true;
}

struct Option {
    const char* name;
    const char* value;
    const char* help;
    std::function<bool(ServerSettings&, const std::string&)> apply;
};

template <class T>
std::function<bool(ServerSettings&, const std::string&)> IntSetting(T ServerSettings::*field, std::int64_t min, std::int64_t max) {
    return [=](ServerSettings& s, const std::string& v) {
        std::int64_t n;
        if (!ParseInt(v, min, max, n)) return false;
        s.*field = static_cast<T>(n);
        return true;
    };
}

template <class T>
std::function<bool(ServerSettings&, const std::string&)> LimitSetting(T RoomServer::Limits::*field, std::int64_t min, std::int64_t max) {
    return [=](ServerSettings& s, const std::string& v) {
        std::int64_t n;
        if (!ParseInt(v, min, max, n)) return false;
        s.limits.*field = static_cast<T>(n);
        return true;
    };
}

std::function<bool(ServerSettings&, const std::string&)> RateSetting(double RoomServer::Limits::*field) {
    return [=](ServerSettings& s, const std::string& v) { return ParseNumber(v, 0.1, 1e6, s.limits.*field); };
}

const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"address", "ADDR", "address to listen on (default 127.0.0.1; 0.0.0.0 for a local network)",
         [](ServerSettings& s, const std::string& v) { s.address = v; return !v.empty(); }},
        {"port", "N", "port for WebSocket and HTTP (default 7350; 0: any free one, named in the log)",
         IntSetting(&ServerSettings::port, 0, 65535)},
        {"static", "DIR", "serve the files of this folder over HTTP (default: none)",
         [](ServerSettings& s, const std::string& v) { s.staticDir = v; return true; }},
        {"db", "FILE", "SQLite file for analytics events (default snakes-analytics.db; empty: off)",
         [](ServerSettings& s, const std::string& v) { s.databasePath = v; return true; }},
        {"allow-origin", "ORIGIN", "also accept browsers from this origin, e.g. http://example.org:8080 (repeatable, comma-separated; * for any)",
         [](ServerSettings& s, const std::string& v) { return AppendList(s.allowOrigins, v); }},
        {"public-host", "NAME", "a host name the service is reached by, e.g. snakes.example.org (repeatable, comma-separated); "
                                "pages of other names are refused unless allowed",
         [](ServerSettings& s, const std::string& v) { return AppendList(s.publicHosts, v); }},
        {"analytics-key", "KEY", "require this X-Api-Key on analytics batches (default: none)",
         [](ServerSettings& s, const std::string& v) { s.analyticsKey = v; return true; }},
        {"analytics-rate", "N", "analytics batches per second and address (default 2)",
         [](ServerSettings& s, const std::string& v) { return ParseNumber(v, 0.01, 1e6, s.analyticsRate); }},
        {"analytics-burst", "N", "analytics batches in a burst (default 20)",
         [](ServerSettings& s, const std::string& v) { return ParseNumber(v, 1, 1e6, s.analyticsBurst); }},
        {"analytics-service-rate", "N", "analytics batches per second for the whole service (default 50)",
         [](ServerSettings& s, const std::string& v) { return ParseNumber(v, 0.01, 1e6, s.analyticsServiceRate); }},
        {"analytics-service-burst", "N", "analytics batches in a burst for the whole service (default 100)",
         [](ServerSettings& s, const std::string& v) { return ParseNumber(v, 1, 1e6, s.analyticsServiceBurst); }},
        {"analytics-queue", "N", "analytics batches waiting to be stored; more get 503 (default 64)",
         IntSetting(&ServerSettings::analyticsQueue, 1, 100000)},
        {"analytics-max-bytes", "N", "size cap of the analytics database (default 268435456; 0: none)",
         IntSetting(&ServerSettings::analyticsMaxBytes, 0, std::int64_t(1) << 50)},
        {"analytics-when-full", "drop-oldest|refuse", "at the size cap, drop the oldest events or refuse new batches (default drop-oldest)",
         [](ServerSettings& s, const std::string& v) {
             if (v != "drop-oldest" && v != "refuse") return false;
             s.analyticsDropOldest = v == "drop-oldest";
             return true;
         }},
        {"idle-timeout-ms", "MS", "close a link that answers no ping for this long (default 30000)",
         IntSetting(&ServerSettings::idleTimeoutMs, 1000, 3600000)},
        {"upgrade-timeout-ms", "MS", "time for an HTTP request or WebSocket upgrade (default 10000)",
         IntSetting(&ServerSettings::upgradeTimeoutMs, 100, 600000)},
        {"hello-timeout-ms", "MS", "time for a new connection to say hello (default 10000)",
         LimitSetting(&RoomServer::Limits::helloTimeoutMs, 100, 600000)},
        {"max-connections", "N", "connections at once (default 15000)", LimitSetting(&RoomServer::Limits::maxConnections, 1, 1000000)},
        {"max-rooms", "N", "rooms at once (default 5000)", LimitSetting(&RoomServer::Limits::maxRooms, 1, 1000000)},
        {"max-members", "N", "members of one room at most (default 16)", LimitSetting(&RoomServer::Limits::maxMembersPerRoom, 1, 255)},
        {"max-objects", "N", "network-created objects of one room (default 256)", LimitSetting(&RoomServer::Limits::maxObjectsPerRoom, 1, 100000)},
        {"max-frame-bytes", "N", "largest frame accepted (default 4096)", LimitSetting(&RoomServer::Limits::maxFrameBytes, 256, 1 << 20)},
        {"max-outbound-bytes", "N", "bytes queued for one slow client before it is dropped (default 1048576)",
         LimitSetting(&RoomServer::Limits::maxOutboundBytes, 4096, 1 << 30)},
        {"message-rate", "N", "messages per second and connection (default 60)", RateSetting(&RoomServer::Limits::messageRate)},
        {"message-burst", "N", "messages in a burst (default 120)", RateSetting(&RoomServer::Limits::messageBurst)},
        {"flood-limit", "N", "messages dropped for rate before a disconnect (default 100)", LimitSetting(&RoomServer::Limits::floodLimit, 1, 1000000)},
        {"max-strikes", "N", "refused messages before a disconnect (default 10)", LimitSetting(&RoomServer::Limits::maxStrikes, 1, 1000000)},
        {"max-member-ttl-ms", "MS", "cap on a room's member time-to-live (default 300000)",
         LimitSetting(&RoomServer::Limits::maxMemberTtlMs, 0, 86400000)},
        {"max-empty-room-ttl-ms", "MS", "cap on a room's empty-room time-to-live (default 300000)",
         LimitSetting(&RoomServer::Limits::maxEmptyRoomTtlMs, 0, 86400000)},
        {"lonely-room-ttl-ms", "MS", "cap on both times of a room nobody but its creator joined (default 15000)",
         LimitSetting(&RoomServer::Limits::lonelyRoomTtlMs, 0, 86400000)},
        {"max-room-property-bytes", "N", "keys and values of one room's properties together (default 16384)",
         LimitSetting(&RoomServer::Limits::maxRoomPropertyBytes, 64, 1 << 24)},
        {"max-rooms-per-connection", "N", "rooms one connection created that are still alive (default 4)",
         LimitSetting(&RoomServer::Limits::maxRoomsPerConnection, 1, 1000000)},
        {"max-rooms-per-address", "N", "rooms created from one address that are still alive (default 100)",
         LimitSetting(&RoomServer::Limits::maxRoomsPerAddress, 1, 1000000)},
        {"connection-rate-per-address", "N", "new connections per second from one address (default 20)",
         RateSetting(&RoomServer::Limits::connectionRatePerAddress)},
        {"connection-burst-per-address", "N", "new connections in a burst from one address (default 100)",
         RateSetting(&RoomServer::Limits::connectionBurstPerAddress)},
        {"failed-rejoin-rate-per-address", "N", "rejoins with a wrong secret per second from one address (default 1)",
         RateSetting(&RoomServer::Limits::failedRejoinRatePerAddress)},
        {"failed-rejoin-burst-per-address", "N", "rejoins with a wrong secret in a burst from one address (default 10)",
         RateSetting(&RoomServer::Limits::failedRejoinBurstPerAddress)},
        {"threads", "N", "socket threads (default 0: one per core, at most 8); rooms are shared by all",
         IntSetting(&ServerSettings::threads, 0, 64)},
        {"links-per-thread", "N", "links a socket thread takes before the next thread is used (default 500; 1: spread evenly)",
         IntSetting(&ServerSettings::linksPerThread, 1, 1000000)},
        {"max-pending-per-address", "N",
         "links of one address that have not yet said hello (HTTP or WebSocket) at once; more are refused (default 128)",
         IntSetting(&ServerSettings::maxPendingPerAddress, 1, 1000000)},
        {"quiet", "", "no connection log",
         [](ServerSettings& s, const std::string& v) {
             s.quiet = v.empty() || v == "1" || v == "true" || v == "yes";
             return true;
         }},
    };
    return options;
}

std::string Trim(const std::string& text) {
    std::size_t a = text.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    std::size_t b = text.find_last_not_of(" \t\r");
    return text.substr(a, b - a + 1);
}

}  // namespace

bool ServerSettings::Apply(const std::string& name, const std::string& value, std::string& error) {
    for (const Option& option : Options()) {
        if (name != option.name) continue;
        if (!option.apply(*this, value)) {
            error = "setting '" + name + "': unfit value '" + value + "'";
            return false;
        }
        return true;
    }
    error = "unknown setting '" + name + "' (see --help)";
    return false;
}

bool ServerSettings::LoadConfigFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read config file '" + path + "'";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        std::size_t eq = text.find('=');
        std::string name = Trim(eq == std::string::npos ? text : text.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : Trim(text.substr(eq + 1));
        if (!Apply(name, value, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

bool ServerSettings::ParseArguments(int argc, const char* const* argv, std::string& error) {
    struct Pair {
        std::string name, value;
    };
    std::vector<Pair> pairs;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "' (see --help)";
            return false;
        }
        std::string name = arg.substr(2);
        std::string value;
        std::size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else if (name != "quiet") {
            if (i + 1 >= argc) {
                error = "setting '" + name + "' needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (name == "config") configPath = value;
        else pairs.push_back({name, value});
    }
    if (!configPath.empty() && !LoadConfigFile(configPath, error)) return false;
    for (const Pair& p : pairs)
        if (!Apply(p.name, p.value, error)) return false;
    return true;
}

std::string ServerSettings::Help() {
    std::ostringstream out;
    out << "snakes-server: the room service of Snakes & Ladders (WebSocket and HTTP on one port)\n\n"
        << "Usage: snakes-server [--config FILE] [--NAME VALUE]...\n\n"
        << "  --help                 this text\n"
        << "  --config FILE          read settings from FILE (lines 'name = value', # comments); the command line wins\n";
    for (const Option& o : Options()) {
        std::string left = std::string("--") + o.name + (o.value[0] ? std::string(" ") + o.value : "");
        out << "  " << left;
        for (std::size_t i = left.size(); i < 23; ++i) out << ' ';
        out << o.help << "\n";
    }
    return out.str();
}

}  // namespace net
