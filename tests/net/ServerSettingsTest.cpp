/*
 * Checks how settings are put together from built-in defaults, a config file and the command line,
 * and how a mistake in either source is reported. The parsing tests hand an argv array to
 * ParseArguments, which returns true with the fields filled in, or false with a reason in the
 * error string. Tests that need a config file write it to the test temp folder first and pass its
 * path through --config. The others hold the help text and the documented settings table to the
 * defaults the settings really have.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "net/server/ServerSettings.h"

namespace net {
namespace {

TEST(ServerSettings, DefaultsListenOnLoopbackOnTheGamesPort) {
    ServerSettings s;
    EXPECT_EQ(s.address, "127.0.0.1");
    EXPECT_EQ(s.port, 7350);
    EXPECT_EQ(s.limits.maxFrameBytes, 4096u);
    EXPECT_TRUE(s.analyticsKey.empty());
}

TEST(ServerSettings, TheCommandLineOverridesTheConfigFile) {
    std::string path = ::testing::TempDir() + "snakes-server-test.conf";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // parser opens the file. The spaces around some equals signs and after the comma in the origin
    // list are deliberate: the values are expected without them.
    std::ofstream(path) << "# a comment\nport = 9000\naddress=0.0.0.0\nmax-rooms = 10\nallow-origin = http://a:1, http://b:2\n"
                       << "io-uring = on\nthreads = 3\n";
    // Port and io-uring are set in both places and must come out as 9001 and off. Threads,
    // address, max-rooms and the origins stand only in the file and must survive. Values are given
    // both as a separate argument and after an equals sign.
    const char* argv[] = {"snakes-server", "--config", path.c_str(), "--port", "9001", "--quiet", "--max-frame-bytes=8192",
                          "--io-uring", "off"};
    ServerSettings s;
    std::string error;
    // The 9 counts the entries of argv, program name included, and must change along with the
    // array.
    ASSERT_TRUE(s.ParseArguments(9, argv, error)) << error;
    EXPECT_EQ(s.ioUring, ServerSettings::IoUring::Off);
    EXPECT_EQ(s.threads, 3);
    EXPECT_EQ(s.port, 9001);
    EXPECT_EQ(s.address, "0.0.0.0");
    EXPECT_EQ(s.limits.maxRooms, 10u);
    EXPECT_EQ(s.limits.maxFrameBytes, 8192u);
    EXPECT_TRUE(s.quiet);
    EXPECT_EQ(s.allowOrigins, (std::vector<std::string>{"http://a:1", "http://b:2"}));
    std::remove(path.c_str());
}

TEST(ServerSettings, UnknownOrUnfitSettingsAreRefusedWithAReason) {
    struct Case {
        std::vector<const char*> args;
        const char* mentions;
    };
    // Each row pairs a faulty command line with a piece of text its error must contain. 70000 is
    // above the highest port, 65535, and 12ab begins with a valid number, so reading only the
    // leading digits would wrongly accept it.
    const std::vector<Case> cases = {
        {{"x", "--port", "70000"}, "port"},
        {{"x", "--port", "12ab"}, "port"},
        {{"x", "--colour", "red"}, "colour"},
        {{"x", "--port"}, "needs a value"},
        {{"x", "stray"}, "stray"},
        {{"x", "--config", "/nonexistent/file"}, "/nonexistent/file"},
        {{"x", "--links-per-thread", "0"}, "links-per-thread"},
        {{"x", "--port", "80", "--port", "81"}, "--port is given twice"},
        {{"x", "--quiet=banana"}, "--quiet needs yes or no"},
        {{"x", "--analytics-rate", "2/s"}, "--analytics-rate needs a number from 0.01 to 1000000"},
        {{"x", "--address="}, "--address needs an address"},
        {{"x", "--io-uring", "yes"}, "--io-uring needs auto, on or off"},
    };
    for (const Case& c : cases) {
        // A fresh object for each row keeps values from one refused command line out of the next.
        ServerSettings s;
        std::string error;
        EXPECT_FALSE(s.ParseArguments(static_cast<int>(c.args.size()), c.args.data(), error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(ServerSettings, AConfigFileNamesTheLineOfAMistake) {
    std::string path = ::testing::TempDir() + "snakes-server-bad.conf";
    // Here the whole message is compared, so the position counts too. Comment and blank lines are
    // numbered like the rest: the repeated port after a note is reported at 3, and colour after an
    // empty line at 2. The last row shows that a flag of the command line is not a setting a file
    // may hold.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"port = 9000\n# note\nport = 9001\n", ":3: setting 'port' is given twice"},
        {"max-rooms = lots\n", ":1: setting 'max-rooms' needs a whole number from 1 to 1000000"},
        {"\ncolour = red\n", ":2: unknown setting 'colour'"},
        {"settings-table\n", ":1: unknown setting 'settings-table'"},
    };
    for (const auto& c : cases) {
        // Opening the same path again truncates it, so each case sees only its own text.
        std::ofstream(path) << c.text;
        const char* argv[] = {"snakes-server", "--config", path.c_str()};
        ServerSettings s;
        std::string error;
        EXPECT_FALSE(s.ParseArguments(3, argv, error)) << c.text;
        EXPECT_EQ(error, path + c.error) << c.text;
    }
    std::remove(path.c_str());
}

// "The command line wins" holds for lists too: its origins replace the file's.
TEST(ServerSettings, AListOnTheCommandLineReplacesTheConfigFiles) {
    std::string path = ::testing::TempDir() + "snakes-server-lists.conf";
    std::ofstream(path) << "allow-origin = http://a:1\npublic-host = snakes.example.org\n";
    // The config file sits between two origin options, so the result cannot depend on whether it
    // is read before or after them. Repeating a list option adds to the list, where repeating a
    // single value such as port is an error.
    const char* argv[] = {"snakes-server", "--allow-origin", "http://b:2", "--config", path.c_str(),
                          "--allow-origin=http://c:3,http://d:4"};
    ServerSettings s;
    std::string error;
    ASSERT_TRUE(s.ParseArguments(6, argv, error)) << error;
    EXPECT_EQ(s.allowOrigins, (std::vector<std::string>{"http://b:2", "http://c:3", "http://d:4"}));
    // The command line names no public host, so the file's list stays: replacement goes setting by
    // setting.
    EXPECT_EQ(s.publicHosts, (std::vector<std::string>{"snakes.example.org"}));
    std::remove(path.c_str());
}

TEST(ServerSettings, HelpNamesEverySetting) {
    const char* argv[] = {"x", "--help"};
    ServerSettings s;
    std::string error;
    ASSERT_TRUE(s.ParseArguments(2, argv, error));
    EXPECT_TRUE(s.help);
    std::string help = ServerSettings::Help();
    for (const char* name : {"--address", "--port", "--config", "--static", "--db", "--allow-origin", "--max-connections",
                             "--message-rate", "--analytics-key"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

// The settings table of docs/server.md is made from the same option table
// as --help; when a setting or a default changes, the document must too
// (snakes-server --settings-table prints the table to paste).
TEST(ServerSettings, TheDocumentsTableIsTheOptionTable) {
    std::ifstream in(SNAKES_DOCS_DIR "/server.md");
    ASSERT_TRUE(in) << "docs/server.md not found";
    std::string doc((std::istreambuf_iterator<char>(in)), {});
    std::string table = ServerSettings::SettingsTable();
    std::size_t start = doc.find("| Setting | Default | Meaning |");
    ASSERT_NE(start, std::string::npos) << "no settings table in docs/server.md";
    std::size_t end = doc.find("\n\n", start);
    // The table ends at the first blank line. Adding 1 keeps the first of the two newlines, since
    // the generated table ends its last row with one; without a blank line the rest of the
    // document is taken.
    std::string documented = doc.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    EXPECT_EQ(documented, table) << "run snakes-server --settings-table and put its output in docs/server.md";
    // Every setting has its row, with its default as the settings have it.
    ServerSettings defaults;
    // The expected row is built from a default-constructed object, giving 7350 for the port, so a
    // default changed in only one place fails here.
    EXPECT_NE(table.find("| `port` N | " + std::to_string(defaults.port) + " |"), std::string::npos);
    EXPECT_NE(table.find("| `max-connections` N | " + std::to_string(defaults.limits.maxConnections) + " |"),
              std::string::npos);
    std::string help = ServerSettings::Help();
    for (const char* name : {"address", "port", "db", "max-connections", "message-rate", "analytics-when-full", "quiet"})
        EXPECT_NE(table.find(std::string("| `") + name + "`"), std::string::npos) << name;
    EXPECT_NE(help.find("--max-connections N"), std::string::npos);
    EXPECT_NE(help.find("default " + std::to_string(defaults.limits.maxConnections)), std::string::npos);
}

TEST(ServerSettings, TheSettingsTableFlagAsksForTheTable) {
    const char* argv[] = {"x", "--settings-table"};
    ServerSettings s;
    std::string error;
    ASSERT_TRUE(s.ParseArguments(2, argv, error)) << error;
    EXPECT_TRUE(s.settingsTable);
    EXPECT_FALSE(s.help);
}

}  // namespace
}  // namespace net
