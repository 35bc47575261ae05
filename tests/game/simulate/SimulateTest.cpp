/*
 * Runs the simulate command in process and checks what its caller would see: the exit code, the
 * output stream and the error stream. Each test hands an argument list to one helper, which
 * returns these three together; JSON output is then split into one parsed value per line. Runs
 * expected to play matches pass a fixed seed, so their results repeat. Exit code 0 means a run or
 * the help, 1 a bad board file, 2 bad arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/snakes/Simulate.h"

namespace {

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome Simulate(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = RunSimulate(args, out, err);
    return {code, out.str(), err.str()};
}

// Parses with exceptions off, so a line that is not JSON becomes a discarded value in its place
// instead of throwing. The count still equals the number of lines, and a newline ending the text
// adds none.
std::vector<nlohmann::json> Lines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
}

}  // namespace

TEST(Simulate, JsonGivesOneObjectPerMatchInTheDocumentedShape) {
    Outcome r = Simulate({"--matches", "3", "--players", "3", "--mode", "twist", "--seed", "7", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& j = lines[i];
        ASSERT_FALSE(j.is_discarded());
        EXPECT_EQ(j.size(), 4u);
        EXPECT_EQ(j["match"], i);
        // Match i plays with the base seed plus i, here 7, 8 and 9.
        EXPECT_EQ(j["seed"], 7 + i);
        EXPECT_EQ(j["mode"], "twist");
        ASSERT_EQ(j["slots"].size(), 3u);
        std::set<int> ranks;
        for (size_t s = 0; s < 3; ++s) {
            const nlohmann::json& slot = j["slots"][s];
            EXPECT_EQ(slot.size(), 6u);
            EXPECT_EQ(slot["slot"], s);
            EXPECT_GT(slot["turns"].get<int>(), 0);
            EXPECT_GT(slot["rolls"].get<int>(), 0);
            EXPECT_GE(slot["bites"].get<int>(), 0);
            EXPECT_GE(slot["climbs"].get<int>(), 0);
            ranks.insert(slot["rank"].get<int>());
        }
        // The ranks were gathered in a set, so a shared rank would shrink it: 1, 2, 2 gives {1, 2}
        // and fails.
        EXPECT_EQ(ranks, (std::set<int>{1, 2, 3}));
    }
    // The documented spacing, word for word.
    EXPECT_EQ(r.out.rfind("{\"match\": 0, \"seed\": 7, \"mode\": \"twist\", \"slots\": [{\"slot\": 0, \"turns\": ", 0), 0u);
}

TEST(Simulate, TheSameSeedGivesTheSameOutputAndEachMatchReplaysAlone) {
    Outcome a = Simulate({"--matches", "4", "--seed", "11", "--json"});
    Outcome b = Simulate({"--matches", "4", "--seed", "11", "--json"});
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.out, b.out);
    Outcome other = Simulate({"--matches", "4", "--seed", "12", "--json"});
    EXPECT_NE(a.out, other.out);
    Outcome alone = Simulate({"--matches", "1", "--seed", "13", "--json"});
    auto all = Lines(a.out);
    auto one = Lines(alone.out);
    ASSERT_EQ(one.size(), 1u);
    // The third match of the run seeded 11 has seed 11 + 2 = 13, the same as the single match of
    // the other run. Only the slots are compared, because the match index is 2 in one and 0 in the
    // other.
    EXPECT_EQ(one[0]["slots"], all[2]["slots"]);
    Outcome summaryA = Simulate({"--matches", "5", "--seed", "3"});
    Outcome summaryB = Simulate({"--matches", "5", "--seed", "3"});
    EXPECT_EQ(summaryA.out, summaryB.out);
}

TEST(Simulate, TheSummaryGivesTheDistributionsAndTheFinishingOrder) {
    Outcome r = Simulate({"--matches", "20", "--players", "4", "--seed", "5"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* row : {"turns per match", "rolls per match", "turns per token", "rolls per token",
                            "bites per match", "climbs per match", "finishing order", "slot 3", "seed 5"})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
}

class SimulateRefuses : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SimulateRefuses, BadArgumentsGetTheUsageAndAnExitCodeOfTwo) {
    Outcome r = Simulate(GetParam());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage: snakes simulate --matches N"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// The empty list shows that --matches is required. 5x must fail although it starts with a number,
// and 1 and 5 players are refused while other tests play with 3 and 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulateRefuses,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--matches"},
                      std::vector<std::string>{"--matches", "0"}, std::vector<std::string>{"--matches", "ten"},
                      std::vector<std::string>{"--matches", "5x"},
                      std::vector<std::string>{"--matches", "5", "--players", "1"},
                      std::vector<std::string>{"--matches", "5", "--players", "5"},
                      std::vector<std::string>{"--matches", "5", "--mode", "fast"},
                      std::vector<std::string>{"--matches", "5", "--seed", "-1"},
                      std::vector<std::string>{"--matches", "5", "--board"},
                      std::vector<std::string>{"--matches", "5", "--frobnicate"}));

TEST(Simulate, ABadBoardFileIsRefusedNamingTheFileAndTheEntry) {
    std::string path = ::testing::TempDir() + "/bad-board.json";
    {
        // The inner block closes the stream, so the text is written out before the command opens
        // the path.
        std::ofstream f(path);
        // A snake must lead down; this one goes from 20 up to 40, and as the first entry it is
        // reported as snakes[0].
        f << R"({"snakes": [{"origin": 20, "destination": 40}], "ladders": []})";
    }
    Outcome r = Simulate({"--matches", "1", "--board", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("snakes[0]"), std::string::npos) << r.err;
    std::remove(path.c_str());
}

TEST(Simulate, ACustomBoardWithOtherCountsIsPlayed) {
    std::string path = ::testing::TempDir() + "/long-snake.json";
    {
        std::ofstream f(path);
        f << R"({"snakes": [{"origin": 99, "destination": 1}, {"origin": 50, "destination": 49}],
                 "ladders": [{"origin": 2, "destination": 90}, {"origin": 5, "destination": 93}, {"origin": 8, "destination": 80}]})";
    }
    Outcome r = Simulate({"--matches", "3", "--seed", "2", "--board", path, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    int climbs = 0;
    for (auto& j : lines)
        for (auto& s : j["slots"]) climbs += s["climbs"].get<int>();
    EXPECT_GT(climbs, 0);
    std::remove(path.c_str());
}

// Help that was asked for goes to the output stream with code 0, whereas a refusal puts the usage
// on the error stream with code 2.
TEST(Simulate, HelpPrintsTheUsage) {
    Outcome r = Simulate({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--matches N"), std::string::npos);
}
