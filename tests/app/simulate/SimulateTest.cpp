/*
 * Runs the simulate command in process through RunSimulate and checks its exit code, its output
 * and its error text. Each test hands an argument list to one helper that captures both streams,
 * then parses the output as one JSON object per line or looks for fragments of text. Expected
 * match seeds come from MatchSeed, the function that turns the base seed and a match index into
 * the seed a line reports. The board tests write a JSON file to the test temp directory, pass its
 * path with --board and remove it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/snakes/Simulate.h"

namespace {

// Filled by position from the braced return in Simulate. Both streams are strings, so swapping out
// and err here would still compile and would exchange output and error text in the checks.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Both streams are new for each call, so two runs in one test can be compared without leftovers
// from the first.
Outcome Simulate(std::vector<std::string> args) {
    std::ostringstream out, err;
    int code = RunSimulate(args, out, err);
    return {code, out.str(), err.str()};
}

// Parsing runs with exceptions off: a malformed line becomes a discarded value, still counted,
// which a test can detect with is_discarded. A newline at the very end adds no entry, so
// "{}\n{}\n" gives two, but a blank line in between would give a discarded one.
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
    // Asserted rather than expected, because the loop and the checks after it rely on exactly
    // three matches.
    ASSERT_EQ(lines.size(), 3u);
    int bites = 0, climbs = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& j = lines[i];
        ASSERT_FALSE(j.is_discarded());
        // The exact key count makes an added key fail too, not only a missing one. The same goes
        // for the six keys of a slot: its number and the five counts listed below.
        EXPECT_EQ(j.size(), 4u);
        EXPECT_EQ(j["match"], i);
        EXPECT_EQ(j["seed"], MatchSeed(7, static_cast<long long>(i)));
        EXPECT_EQ(j["mode"], "twist");
        ASSERT_EQ(j["slots"].size(), 3u);
        std::set<int> ranks;
        for (size_t s = 0; s < 3; ++s) {
            const nlohmann::json& slot = j["slots"][s];
            EXPECT_EQ(slot.size(), 6u);
            EXPECT_EQ(slot["slot"], s);
            // The parser marks a number as unsigned only when it is an integer without a minus
            // sign, so negative values, fractions and strings all fail here.
            for (const char* count : {"turns", "rolls", "bites", "climbs", "rank"})
                EXPECT_TRUE(slot[count].is_number_unsigned()) << count << " in " << slot;
            const int turns = slot["turns"].get<int>(), rolls = slot["rolls"].get<int>();
            EXPECT_GT(turns, 0);
            // A turn has at least one roll; a bite ends a turn; a climb follows a roll.
            EXPECT_GE(rolls, turns);
            EXPECT_LE(slot["bites"].get<int>(), turns);
            EXPECT_LE(slot["climbs"].get<int>(), rolls);
            bites += slot["bites"].get<int>();
            climbs += slot["climbs"].get<int>();
            ranks.insert(slot["rank"].get<int>());
        }
        // A set drops duplicates, so a shared rank shows up: ranks 1, 2, 2 would leave {1, 2} and
        // fail. Three slots must therefore hold three different ranks, with no gap.
        EXPECT_EQ(ranks, (std::set<int>{1, 2, 3}));
    }
    // The shipped board's snakes and ladders are met in three whole matches.
    EXPECT_GT(bites, 0);
    EXPECT_GT(climbs, 0);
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
    auto all = Lines(a.out);
    ASSERT_EQ(all.size(), 4u);
    // The first match uses the base seed unchanged. The replay below depends on this: passing a
    // reported seed as --seed with one match plays that very match.
    EXPECT_EQ(all[0]["seed"], 11u);
    // A match is replayed alone with the seed its line reports.
    Outcome alone = Simulate({"--matches", "1", "--seed", std::to_string(all[2]["seed"].get<std::uint64_t>()), "--json"});
    auto one = Lines(alone.out);
    ASSERT_EQ(one.size(), 1u);
    // Only the slots are compared, since the match numbers differ: the replay counts its single
    // match as 0, while the original was match 2.
    EXPECT_EQ(one[0]["slots"], all[2]["slots"]);
    Outcome summaryA = Simulate({"--matches", "5", "--seed", "3"});
    Outcome summaryB = Simulate({"--matches", "5", "--seed", "3"});
    EXPECT_EQ(summaryA.out, summaryB.out);
}

TEST(Simulate, NeighbouringSeedsShareNoMatches) {
    // With seed + i, --seed 6 would replay every match of --seed 5 but the first.
    std::set<std::uint64_t> five, six;
    for (long long i = 0; i < 2000; ++i) {
        five.insert(MatchSeed(5, i));
        six.insert(MatchSeed(6, i));
    }
    // A full set of 2000 means that no seed repeats within one run. The sets also keep their
    // values sorted, which set_intersection requires of both inputs.
    EXPECT_EQ(five.size(), 2000u);
    EXPECT_EQ(six.size(), 2000u);
    std::vector<std::uint64_t> shared;
    std::set_intersection(five.begin(), five.end(), six.begin(), six.end(), std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << shared.size() << " match seeds in common";
    // And the matches themselves differ, not only their numbers.
    Outcome a = Simulate({"--matches", "6", "--seed", "5", "--json"});
    Outcome b = Simulate({"--matches", "6", "--seed", "6", "--json"});
    auto la = Lines(a.out), lb = Lines(b.out);
    ASSERT_EQ(la.size(), 6u);
    ASSERT_EQ(lb.size(), 6u);
    int same = 0;
    // Compares match i of seed 5 with match i - 1 of seed 6, the pairs that would coincide under
    // seed + i: match 1 of seed 5 and match 0 of seed 6 would both use 6. All five pairs would
    // then be equal, so fewer than five is enough to rule it out.
    for (size_t i = 1; i < 6; ++i) same += la[i]["slots"] == lb[i - 1]["slots"];
    EXPECT_LT(same, 5);
}

TEST(Simulate, ATokenIsCountedOnlyForTheTurnsItPlayed) {
    // Two players alternate and slot 0 starts, so the winner has played one
    // turn more than the loser when it started, and as many when it did not.
    // The turn that passes to the loser as the match ends is not played.
    Outcome r = Simulate({"--matches", "40", "--players", "2", "--seed", "21", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 40u);
    int slot0Won = 0;
    for (const auto& j : lines) {
        const auto& s = j["slots"];
        int winner = s[0]["rank"] == 1 ? 0 : 1;
        int loser = 1 - winner;
        slot0Won += winner == 0;
        // If slot 0 wins on its 10th turn, slot 1 has played 9 and the difference is 1. If slot 1
        // wins on its 10th, slot 0 has also played 10 and the difference is 0.
        EXPECT_EQ(s[winner]["turns"].get<int>() - s[loser]["turns"].get<int>(), winner == 0 ? 1 : 0) << j.dump();
        // Every turn played has at least one roll.
        for (const auto& slot : s) EXPECT_GE(slot["rolls"].get<int>(), slot["turns"].get<int>()) << j.dump();
    }
    // Both cases were seen.
    EXPECT_GT(slot0Won, 0);
    EXPECT_LT(slot0Won, 40);
}

TEST(Simulate, TheSummaryGivesTheDistributionsAndTheFinishingOrder) {
    Outcome r = Simulate({"--matches", "20", "--players", "4", "--seed", "5"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Slots count from 0, so "slot 3" belongs to the last of the four players. Only the labels are
    // checked, not the figures beside them.
    for (const char* row : {"turns per match", "rolls per match", "turns per token", "rolls per token",
                            "bites per match", "climbs per match", "finishing order", "slot 3", "seed 5"})
        EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
}

class SimulateRefuses : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SimulateRefuses, BadArgumentsGetTheUsageAndAnExitCodeOfTwo) {
    Outcome r = Simulate(GetParam());
    // Code 2 stands for a bad command line. A well-formed command line whose board file is refused
    // gives 1 instead, as a later test checks.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("usage: snakes simulate --matches N"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// The first five lists have a missing or wrong --matches. The others start with a valid --matches
// 5, so that only what follows can be the reason for the refusal; players 1 and 5 lie just outside
// the accepted 2 to 4.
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
        // The inner block closes the stream, so the whole text is on disk before the command reads
        // it. The entry is wrong because a snake must lead down, and this one goes from 20 up to
        // 40.
        std::ofstream f(path);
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
    // The ladders start at 2, 5 and 8, close to the start, so tokens meet them early. The fixed
    // seed keeps the outcome the same from run to run.
    EXPECT_GT(climbs, 0);
    std::remove(path.c_str());
}

TEST(Simulate, HelpPrintsTheUsage) {
    Outcome r = Simulate({"--help"});
    // Asking for help is a success: the usage goes to the output stream with code 0, whereas a
    // refused command line gets it on the error stream.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--matches N"), std::string::npos);
}
