// Whole online matches played by the bot logic on every device, to the win
// and lose screens, over the in-process link and over real sockets.
#include <gtest/gtest.h>

#include "tests/online/OnlineHarness.h"

namespace online::test {
namespace {

// One run of the match: how many devices join, the mode handed to each of them and the link they
// talk over. The test body has four names to give out, so players may be at most 4.
struct WholeCase {
    int players;
    int mode;
    net::test::TestBed::Kind kind;
};

// Where every device stands, for a match that did not end.
std::string Standing(World& world, int players) {
    std::string out;
    for (size_t i = 0; i < world.Size(); ++i) {
        Device& d = world[i];
        out += d.options.name + ": cur " + std::to_string(d.Gm()->currentPlayer) + " over " +
               std::to_string(d.Gm()->gameOver) + " active " + std::to_string(d.Gm()->activePlayers) + " squares";
        // A slot prints as currentPosition/cp, so a token whose two counters have drifted apart
        // shows up as, say, 7/9. An F follows once the token is complete.
        for (int s = 0; s < players; ++s)
            out += " " + std::to_string(d.Token(s)->currentPosition) + "/" + std::to_string(d.Token(s)->cp) +
                   (d.Token(s)->isComplete ? "F" : "");
        out += " canRoll " + std::to_string(d.Dice()->canRoll) + " rolling " + std::to_string(d.Dice()->isRolling) + "\n";
    }
    out += "time " + std::to_string(world[0].engine.GetTime().time) + "\n";
    for (size_t i = 0; i < world.Size(); ++i) {
        // The count of this one log line per device shows whether a device fell behind the others
        // in turn switches.
        int switches = 0;
        for (const std::string& l : world.Logs(i)) switches += l == "Multiplayer switch 2";
        out += "switches " + std::to_string(switches) + "\n";
    }
    for (size_t i = 0; i < world.Size(); ++i) {
        // The && raises shown only for lines that hold "refused", so the limit of eight counts
        // refusals and not log lines. Later refusals of that device are left out.
        int shown = 0;
        for (const std::string& l : world.Logs(i))
            if (l.find("refused") != std::string::npos && shown++ < 8) out += world[i].options.name + ": " + l + "\n";
    }
    return out;
}

class WholeMatch : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeMatch, EndsOnEveryDeviceWithTheSameRanksAndNames) {
    const WholeCase c = GetParam();
    World world(c.kind);
    const char* names[4] = {"Ann", "Bob", "Cid", "Dee"};
    for (int i = 0; i < c.players; ++i) world.Add({names[i], c.players, c.mode});
    ASSERT_TRUE(world.StartMatch());
    for (size_t i = 0; i < world.Size(); ++i) world[i].AddBot();
    // The limit is far above a normal match, so running into it means a stall. Standing is
    // streamed into the assertion and therefore built only when the wait fails.
    ASSERT_TRUE(world.RunUntilEvery([](Device& d) { return d.Ui()->gameOverMultiplayerPanel->ActiveSelf(); }, 3 * 3600))
        << Standing(world, c.players);
    world.Run(2);
    // A copy of the first device's ranking, which the others must equal. It is indexed by place
    // and holds slot + 1: with three players, {2, 3, 1} puts device 1 first and device 0 last, so
    // only device 0 expects the lose screen.
    const auto ranks = world[0].Ui()->playerRank;
    int winners = 0;
    for (size_t i = 0; i < world.Size(); ++i) {
        Device& d = world[i];
        EXPECT_EQ(d.Ui()->playerRank, ranks) << names[i];
        for (int slot = 0; slot < c.players; ++slot) EXPECT_EQ(d.Name(slot), names[slot]);
        const bool win = d.Ui()->winScreenPanel->ActiveSelf();
        EXPECT_NE(win, d.Ui()->loseScreenPanel->ActiveSelf()) << "exactly one of the two";
        // The one left on the board sees the lose screen, everyone else the win screen.
        EXPECT_EQ(win, ranks[static_cast<size_t>(c.players - 1)] != static_cast<int>(i) + 1);
        winners += win;
        EXPECT_TRUE(d.Gm()->gameOver);
    }
    EXPECT_EQ(winners, c.players - 1);
    // Only the first c.players places are compared, in a copy that may be sorted. {2, 3, 1} sorts
    // to {1, 2, 3}; a slot ranked twice or left out breaks the sequence.
    std::vector<int> order(ranks.begin(), ranks.begin() + c.players);
    std::sort(order.begin(), order.end());
    for (int i = 0; i < c.players; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i + 1) << "every slot ranked once";
}

INSTANTIATE_TEST_SUITE_P(Rooms, WholeMatch,
                         ::testing::Values(WholeCase{2, 0, net::test::TestBed::Kind::Loopback},
                                           WholeCase{3, 1, net::test::TestBed::Kind::Loopback},
                                           WholeCase{4, 0, net::test::TestBed::Kind::Loopback},
                                           WholeCase{2, 1, net::test::TestBed::Kind::Socket},
                                           WholeCase{3, 0, net::test::TestBed::Kind::SocketThreads}));

}  // namespace
}  // namespace online::test
