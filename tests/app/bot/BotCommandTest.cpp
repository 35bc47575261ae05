// `snakes bot` against the room service embedded in a process, over real
// sockets: the whole match in real time (scaled), as operators run it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/snakes/Bot.h"
#include "net/native/EmbeddedServer.h"

namespace {

// Runs the bot command inside the test process and judges it by its exit code and by what it
// writes to its two streams. Bot() gathers these three into a BotRun, which both tests read. One
// test lets two bots meet in a room and compares their JSON reports; the other feeds in bad
// arguments and a dead address and checks the error text.
struct BotRun {
    int code = -1;
    std::string out, err;
};

BotRun Bot(std::vector<std::string> args) {
    std::ostringstream out, err;
    BotRun r;
    r.code = RunBot(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(BotCommand, TwoBotsPlayAWholeMatchOverSocketsAndPrintTheSameRanksAndNames) {
    net::EmbeddedServer service;
    net::ServerSettings settings = net::EmbeddedServer::DefaultSettings();
    // Port 0 lets the system pick a free port, so the address can only be built after Start, from
    // Port().
    settings.port = 0;
    ASSERT_EQ(service.Start(settings), net::EmbeddedServer::StartResult::Started);
    const std::string url = "ws://127.0.0.1:" + std::to_string(service.Port());
    BotRun first, second;
    // RunBot returns only when its bot is done, and a match needs both bots, so each gets its own
    // thread. Each thread writes only its own BotRun, read after the joins.
    std::thread creator([&] {
        first = Bot({"--server", url, "--create", "MATCH", "--mode", "twist", "--time-scale", "20", "--seed", "1", "--json"});
    });
    std::thread joiner([&] {
        // Asks for the room in lower case; both reports must still say MATCH.
        second = Bot({"--server", url, "--room", "match", "--mode", "twist", "--time-scale", "20", "--seed", "2", "--json"});
    });
    creator.join();
    joiner.join();
    // The exit codes come first: parse throws on output that is not JSON, which would hide the
    // bot's own error text.
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(second.code, 0) << second.err;
    auto a = nlohmann::json::parse(first.out);
    auto b = nlohmann::json::parse(second.out);
    EXPECT_EQ(a["room"], "MATCH");
    EXPECT_EQ(b["room"], "MATCH");
    EXPECT_EQ(a["member"], 1);
    EXPECT_EQ(b["member"], 2);
    EXPECT_EQ(a["slot"], 0);
    EXPECT_EQ(b["slot"], 1);
    EXPECT_EQ(a["mode"], "twist");
    EXPECT_EQ(a["players"], 2);
    EXPECT_EQ(a["ranks"], b["ranks"]);
    EXPECT_EQ(a["names"], b["names"]);
    std::vector<int> ranks = a["ranks"].get<std::vector<int>>();
    // Either slot may win, so sorting leaves only the check that ranks 1 and 2 are each given
    // once.
    std::sort(ranks.begin(), ranks.end());
    EXPECT_EQ(ranks, (std::vector<int>{1, 2}));
    EXPECT_GT(a["turns"].get<int>(), 4);
    EXPECT_GT(a["seconds"].get<double>(), 10);
}

TEST(BotCommand, BadArgumentsGiveTheUsageAndAnUnreachableServerOneClearLine) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {{}, 2, "--server is required"},
        {{"--server", "ws://127.0.0.1:1", "--players", "5"}, 2, "--players needs 2, 3 or 4"},
        {{"--server", "ws://127.0.0.1:1", "--mode", "fast"}, 2, "--mode needs normal or twist"},
        {{"--server", "ws://127.0.0.1:1", "--time-scale", "50"}, 2, "--time-scale needs a number from 1 to 20"},
        {{"--server", "ws://127.0.0.1:1", "--room", "A", "--create", "B"}, 2, "cannot go together"},
        {{"--server", "ws://127.0.0.1:1", "--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{"--server", "ws://127.0.0.1:1"}, 1, "bot: cannot reach the room service at ws://127.0.0.1:1\n"},
    };
    for (const Case& c : cases) {
        BotRun r = Bot(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.code == 2) EXPECT_NE(r.err.find("usage: snakes bot"), std::string::npos);
        // An exact match, newline included, so any extra output fails.
        if (c.code == 1) EXPECT_EQ(r.err, c.says) << "one line";
        EXPECT_TRUE(r.out.empty());
    }
}

}  // namespace
