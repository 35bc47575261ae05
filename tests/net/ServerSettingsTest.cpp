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
    std::ofstream(path) << "# a comment\nport = 9000\naddress=0.0.0.0\nmax-rooms = 10\nallow-origin = http://a:1, http://b:2\n";
    const char* argv[] = {"snakes-server", "--config", path.c_str(), "--port", "9001", "--quiet", "--max-frame-bytes=8192"};
    ServerSettings s;
    std::string error;
    ASSERT_TRUE(s.ParseArguments(7, argv, error)) << error;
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
    const std::vector<Case> cases = {
        {{"x", "--port", "70000"}, "port"},
        {{"x", "--port", "12ab"}, "port"},
        {{"x", "--colour", "red"}, "colour"},
        {{"x", "--port"}, "needs a value"},
        {{"x", "stray"}, "stray"},
        {{"x", "--config", "/nonexistent/file"}, "/nonexistent/file"},
        {{"x", "--links-per-thread", "0"}, "links-per-thread"},
    };
    for (const Case& c : cases) {
        ServerSettings s;
        std::string error;
        EXPECT_FALSE(s.ParseArguments(static_cast<int>(c.args.size()), c.args.data(), error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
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

}  // namespace
}  // namespace net
