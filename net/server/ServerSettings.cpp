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

// How a setting is read from text and shown with its default: the help
// and the settings table of docs/server.md are both made from the one
// table below, with the defaults read from a ServerSettings as it is built.
struct Field {
    std::function<bool(ServerSettings&, const std::string&)> apply;
    std::function<std::string(const ServerSettings&)> show;
};

struct Option {
    const char* name;
    const char* value;
    const char* help;
    Field field;
};

std::string ShowNumber(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

std::string ShowText(const std::string& v) { return v.empty() ? "none" : v; }

std::string ShowList(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& item : list) out += (out.empty() ? "" : ",") + item;
    return out.empty() ? "none" : out;
}

template <class T>
Field IntSetting(T ServerSettings::*field, std::int64_t min, std::int64_t max) {
    return {[=](ServerSettings& s, const std::string& v) {
                std::int64_t n;
                if (!ParseInt(v, min, max, n)) return false;
                s.*field = static_cast<T>(n);
                return true;
            },
            [=](const ServerSettings& s) { return std::to_string(s.*field); }};
}

template <class T>
Field LimitSetting(T RoomServer::Limits::*field, std::int64_t min, std::int64_t max) {
    return {[=](ServerSettings& s, const std::string& v) {
                std::int64_t n;
                if (!ParseInt(v, min, max, n)) return false;
                s.limits.*field = static_cast<T>(n);
                return true;
            },
            [=](const ServerSettings& s) { return std::to_string(s.limits.*field); }};
}

Field RateSetting(double RoomServer::Limits::*field) {
    return {[=](ServerSettings& s, const std::string& v) { return ParseNumber(v, 0.1, 1e6, s.limits.*field); },
            [=](const ServerSettings& s) { return ShowNumber(s.limits.*field); }};
}

Field NumberSetting(double ServerSettings::*field, double min, double max) {
    return {[=](ServerSettings& s, const std::string& v) { return ParseNumber(v, min, max, s.*field); },
            [=](const ServerSettings& s) { return ShowNumber(s.*field); }};
}

Field TextSetting(std::string ServerSettings::*field, bool mayBeEmpty = true) {
    return {[=](ServerSettings& s, const std::string& v) {
                s.*field = v;
                return mayBeEmpty || !v.empty();
            },
            [=](const ServerSettings& s) { return ShowText(s.*field); }};
}

Field ListSetting(std::vector<std::string> ServerSettings::*field) {
    return {[=](ServerSettings& s, const std::string& v) { return AppendList(s.*field, v); },
            [=](const ServerSettings& s) { return ShowList(s.*field); }};
}

const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"address", "ADDR", "address to listen on (0.0.0.0 for a local network)",
         TextSetting(&ServerSettings::address, false)},
        {"port", "N", "port for WebSocket and HTTP (0: any free one, named in the log)",
         IntSetting(&ServerSettings::port, 0, 65535)},
        {"static", "DIR", "serve the files of this folder over HTTP",
         TextSetting(&ServerSettings::staticDir)},
        {"db", "FILE", "SQLite file for analytics events (empty: off, batches get 503)",
         {[](ServerSettings& s, const std::string& v) {
              s.databasePath = v;
              return true;
          },
          // The program puts it in the user's data folder (see ServerSettings.h).
          [](const ServerSettings& s) {
              return s.databasePath.empty() ? std::string("$XDG_DATA_HOME/snakes-and-ladders/snakes-analytics.db")
                                            : s.databasePath;
          }}},
        {"allow-origin", "ORIGIN", "also accept browsers from this origin, e.g. http://example.org:8080 (repeatable, comma-separated; * for any)",
         ListSetting(&ServerSettings::allowOrigins)},
        {"public-host", "NAME", "a host name the service is reached by, e.g. snakes.example.org (repeatable, comma-separated); "
                                "pages of other names are refused unless allowed",
         ListSetting(&ServerSettings::publicHosts)},
        {"analytics-key", "KEY", "require this X-Api-Key on analytics batches",
         TextSetting(&ServerSettings::analyticsKey)},
        {"analytics-rate", "N", "analytics batches per second and address",
         NumberSetting(&ServerSettings::analyticsRate, 0.01, 1e6)},
        {"analytics-burst", "N", "analytics batches in a burst",
         NumberSetting(&ServerSettings::analyticsBurst, 1, 1e6)},
        {"analytics-service-rate", "N", "analytics batches per second for the whole service",
         NumberSetting(&ServerSettings::analyticsServiceRate, 0.01, 1e6)},
        {"analytics-service-burst", "N", "analytics batches in a burst for the whole service",
         NumberSetting(&ServerSettings::analyticsServiceBurst, 1, 1e6)},
        {"analytics-queue", "N", "analytics batches waiting to be stored; more get 503",
         IntSetting(&ServerSettings::analyticsQueue, 1, 100000)},
        {"analytics-max-bytes", "N", "size cap of the analytics database (0: none)",
         IntSetting(&ServerSettings::analyticsMaxBytes, 0, std::int64_t(1) << 50)},
        {"analytics-when-full", "drop-oldest|refuse", "at the size cap, drop the oldest events or refuse new batches",
         {[](ServerSettings& s, const std::string& v) {
              if (v != "drop-oldest" && v != "refuse") return false;
              s.analyticsDropOldest = v == "drop-oldest";
              return true;
          },
          [](const ServerSettings& s) { return std::string(s.analyticsDropOldest ? "drop-oldest" : "refuse"); }}},
        {"idle-timeout-ms", "MS", "close a link that answers no ping for this long",
         IntSetting(&ServerSettings::idleTimeoutMs, 1000, 3600000)},
        {"upgrade-timeout-ms", "MS", "time for an HTTP request or WebSocket upgrade",
         IntSetting(&ServerSettings::upgradeTimeoutMs, 100, 600000)},
        {"hello-timeout-ms", "MS", "time for a new connection to say hello",
         LimitSetting(&RoomServer::Limits::helloTimeoutMs, 100, 600000)},
        {"max-connections", "N", "links at once, HTTP and WebSocket (lowered to what the open-files limit holds); more get 503 or bye serverFull", LimitSetting(&RoomServer::Limits::maxConnections, 1, 1000000)},
        {"max-rooms", "N", "rooms at once", LimitSetting(&RoomServer::Limits::maxRooms, 1, 1000000)},
        {"max-members", "N", "members of one room at most", LimitSetting(&RoomServer::Limits::maxMembersPerRoom, 1, 255)},
        {"max-objects", "N", "network-created objects of one room", LimitSetting(&RoomServer::Limits::maxObjectsPerRoom, 1, 100000)},
        {"max-frame-bytes", "N", "largest frame accepted", LimitSetting(&RoomServer::Limits::maxFrameBytes, 256, 1 << 20)},
        {"max-outbound-bytes", "N", "bytes queued for one slow client before it is dropped",
         LimitSetting(&RoomServer::Limits::maxOutboundBytes, 4096, 1 << 30)},
        {"message-rate", "N", "messages per second and connection", RateSetting(&RoomServer::Limits::messageRate)},
        {"message-burst", "N", "messages in a burst", RateSetting(&RoomServer::Limits::messageBurst)},
        {"flood-limit", "N", "messages dropped for rate before a disconnect", LimitSetting(&RoomServer::Limits::floodLimit, 1, 1000000)},
        {"max-strikes", "N", "refused messages before a disconnect", LimitSetting(&RoomServer::Limits::maxStrikes, 1, 1000000)},
        {"max-member-ttl-ms", "MS", "cap on a room's member time-to-live",
         LimitSetting(&RoomServer::Limits::maxMemberTtlMs, 0, 86400000)},
        {"max-empty-room-ttl-ms", "MS", "cap on a room's empty-room time-to-live",
         LimitSetting(&RoomServer::Limits::maxEmptyRoomTtlMs, 0, 86400000)},
        {"lonely-room-ttl-ms", "MS", "cap on both times of a room nobody but its creator joined",
         LimitSetting(&RoomServer::Limits::lonelyRoomTtlMs, 0, 86400000)},
        {"max-room-property-bytes", "N", "keys and values of one room's properties together",
         LimitSetting(&RoomServer::Limits::maxRoomPropertyBytes, 64, 1 << 24)},
        {"max-rooms-per-connection", "N", "rooms one connection created that are still alive",
         LimitSetting(&RoomServer::Limits::maxRoomsPerConnection, 1, 1000000)},
        {"max-rooms-per-address", "N", "rooms created from one address that are still alive",
         LimitSetting(&RoomServer::Limits::maxRoomsPerAddress, 1, 1000000)},
        {"connection-rate-per-address", "N", "new connections per second from one address",
         RateSetting(&RoomServer::Limits::connectionRatePerAddress)},
        {"connection-burst-per-address", "N", "new connections in a burst from one address",
         RateSetting(&RoomServer::Limits::connectionBurstPerAddress)},
        {"failed-rejoin-rate-per-address", "N", "rejoins with a wrong secret per second from one address",
         RateSetting(&RoomServer::Limits::failedRejoinRatePerAddress)},
        {"failed-rejoin-burst-per-address", "N", "rejoins with a wrong secret in a burst from one address",
         RateSetting(&RoomServer::Limits::failedRejoinBurstPerAddress)},
        {"threads", "N", "socket threads (0: one per core the process may run on, at most 8); rooms are shared by all",
         IntSetting(&ServerSettings::threads, 0, 64)},
        {"links-per-thread", "N", "links a socket thread takes before the next thread is used (1: spread evenly)",
         IntSetting(&ServerSettings::linksPerThread, 1, 1000000)},
        {"max-pending-per-address", "N",
         "links of one address that have not yet said hello (HTTP or WebSocket) at once; more are refused",
         IntSetting(&ServerSettings::maxPendingPerAddress, 1, 1000000)},
        {"quiet", "", "no connection log",
         {[](ServerSettings& s, const std::string& v) {
              s.quiet = v.empty() || v == "1" || v == "true" || v == "yes";
              return true;
          },
          [](const ServerSettings& s) { return std::string(s.quiet ? "on" : "off"); }}},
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
        if (!option.field.apply(*this, value)) {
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
        if (arg == "--settings-table") {
            settingsTable = true;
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
    const ServerSettings defaults;
    for (const Option& o : Options()) {
        std::string left = std::string("--") + o.name + (o.value[0] ? std::string(" ") + o.value : "");
        out << "  " << left;
        for (std::size_t i = left.size(); i < 23; ++i) out << ' ';
        out << o.help << "; default " << o.field.show(defaults) << "\n";
    }
    out << "  --settings-table       the settings as the Markdown table of docs/server.md\n";
    return out.str();
}

std::string ServerSettings::SettingsTable() {
    std::ostringstream out;
    out << "| Setting | Default | Meaning |\n|---|---|---|\n";
    const ServerSettings defaults;
    for (const Option& o : Options()) {
        std::string meaning = o.help;
        // A bar inside a cell would end it.
        for (std::size_t at = meaning.find('|'); at != std::string::npos; at = meaning.find('|', at + 2))
            meaning.replace(at, 1, "\\|");
        std::string value = o.value;
        for (std::size_t at = value.find('|'); at != std::string::npos; at = value.find('|', at + 2))
            value.replace(at, 1, "\\|");
        out << "| `" << o.name << "`" << (value.empty() ? "" : " " + value) << " | " << o.field.show(defaults) << " | "
            << meaning << " |\n";
    }
    return out.str();
}

}  // namespace net
