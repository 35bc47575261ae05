#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/snakes/Simulate.h"
#include "game/Board.h"

// Simulated two-player matches against the distribution the rules give
// exactly. A token's turns are independent of the other token's, so with
// T the number of turns one token needs to finish (its distribution worked
// out below from the board and the rules), slot 0 (which starts) wins when
// T0 <= T1, and the winner has played min(T0, T1) turns. A rule played
// wrongly anywhere in the match code (a six or a ladder that does not roll
// again, a void roll that moves, the Twist turn-back or shortcut) moves
// these figures far outside the tolerance.
namespace {

constexpr int Finish = 101;

// The turn-end positions (Finish for a finish) of one turn begun on each square.
using TurnKernel = std::array<std::array<double, Finish + 1>, Finish + 1>;

TurnKernel Turns(const Board& board, bool twist) {
    std::array<int, Finish + 1> snake{}, ladder{};
    snake.fill(-1);
    ladder.fill(-1);
    for (const SnakesData& s : board.snakes) snake[s.origin] = s.destination;
    for (const LaddersData& l : board.ladders) ladder[l.origin] = l.destination;
    TurnKernel kernel{};
    for (int start = 0; start < Finish; ++start) {
        // Mass still rolling in this turn, by square; a roll again needs a
        // six, a ladder or (Twist) 97, so it dies out fast.
        std::array<double, Finish + 1> rolling{};
        rolling[start] = 1;
        for (int round = 0; round < 400; ++round) {
            std::array<double, Finish + 1> next{};
            for (int p = 0; p < Finish; ++p) {
                if (rolling[p] == 0) continue;
                const double m = rolling[p] / 6;
                for (int v = 1; v <= 6; ++v) {
                    if (twist && p == 97 && (v == 2 || v == 3 || v == 5)) {
                        kernel[start][Finish] += m;
                        continue;
                    }
                    if (!twist && p + v > Finish) {
                        // Void: a six still rolls again.
                        (v == 6 ? next[p] : kernel[start][p]) += m;
                        continue;
                    }
                    int q = p, step = 1;
                    for (int n = 0; n < v; ++n) {
                        if (twist && q == 100) step = -1;
                        q += step;
                    }
                    if (snake[q] >= 0) {
                        kernel[start][snake[q]] += m;
                    } else if (ladder[q] >= 0) {
                        next[ladder[q]] += m;
                    } else if (q == Finish) {
                        kernel[start][Finish] += m;
                    } else if (v == 6 || (twist && q == 97)) {
                        next[q] += m;
                    } else {
                        kernel[start][q] += m;
                    }
                }
            }
            rolling = next;
        }
    }
    return kernel;
}

// P(T = t) for t = 1, 2, ... (index t), until almost no mass is left.
std::vector<double> TurnsToFinish(const Board& board, bool twist) {
    const TurnKernel kernel = Turns(board, twist);
    std::array<double, Finish + 1> at{};
    at[0] = 1;
    std::vector<double> f{0};
    double left = 1;
    while (left > 1e-13 && f.size() < 100000) {
        std::array<double, Finish + 1> next{};
        for (int p = 0; p < Finish; ++p)
            if (at[p] != 0)
                for (int q = 0; q <= Finish; ++q) next[q] += at[p] * kernel[p][q];
        f.push_back(next[Finish]);
        left -= next[Finish];
        next[Finish] = 0;
        at = next;
    }
    return f;
}

struct Exact {
    double slot0Wins;
    double winnerTurnsMean;
    double winnerTurnsSd;
};

Exact ForTwoPlayers(const std::vector<double>& f) {
    // S(t) = P(T >= t).
    std::vector<double> s(f.size() + 1, 0);
    for (size_t t = f.size(); t-- > 0;) s[t] = s[t + 1] + f[t];
    Exact e{0, 0, 0};
    double second = 0;
    for (size_t t = 1; t < f.size(); ++t) {
        e.slot0Wins += f[t] * s[t];
        // P(min = t) = S(t)^2 - S(t+1)^2.
        const double p = s[t] * s[t] - s[t + 1] * s[t + 1];
        e.winnerTurnsMean += p * static_cast<double>(t);
        second += p * static_cast<double>(t) * static_cast<double>(t);
    }
    e.winnerTurnsSd = std::sqrt(second - e.winnerTurnsMean * e.winnerTurnsMean);
    return e;
}

void Check(const char* mode, bool twist, const char* seed) {
    const int n = 3000;
    std::ostringstream out, err;
    ASSERT_EQ(RunSimulate({"--matches", std::to_string(n), "--mode", mode, "--seed", seed, "--json"}, out, err), 0)
        << err.str();
    std::istringstream lines(out.str());
    std::string line;
    int slot0Wins = 0, count = 0;
    double winnerTurns = 0;
    while (std::getline(lines, line)) {
        nlohmann::json j = nlohmann::json::parse(line);
        const auto& slots = j["slots"];
        const int winner = slots[0]["rank"] == 1 ? 0 : 1;
        slot0Wins += winner == 0;
        winnerTurns += slots[winner]["turns"].get<int>();
        ++count;
    }
    ASSERT_EQ(count, n);
    const Exact e = ForTwoPlayers(TurnsToFinish(Board::Default(), twist));
    // Four and a half standard errors: a right simulation fails about once in 150,000 seeds.
    const double winsSe = std::sqrt(e.slot0Wins * (1 - e.slot0Wins) / n);
    EXPECT_NEAR(static_cast<double>(slot0Wins) / n, e.slot0Wins, 4.5 * winsSe) << mode;
    EXPECT_NEAR(winnerTurns / n, e.winnerTurnsMean, 4.5 * e.winnerTurnsSd / std::sqrt(n)) << mode;
}

}  // namespace

TEST(ExactDistribution, TheRulesFiguresWorkedOutExactlyHoldForTheSimulatedNormalMatches) {
    Check("normal", false, "101");
}

TEST(ExactDistribution, TheRulesFiguresWorkedOutExactlyHoldForTheSimulatedTwistMatches) {
    Check("twist", true, "202");
}

TEST(ExactDistribution, TheWorkedOutFiguresAreThoseOfTheseRules) {
    // The calculation itself, on a board a hand can check: with no snakes
    // or ladders in Normal, a finish in the first turn takes sixteen sixes
    // (to 96), then any number of void sixes and a five.
    Board empty;
    std::vector<double> f = TurnsToFinish(empty, false);
    double total = 0;
    for (double p : f) total += p;
    EXPECT_NEAR(total, 1, 1e-9);
    EXPECT_NEAR(f[1] / (std::pow(6.0, -16) / 5), 1, 1e-9);
    std::vector<double> t = TurnsToFinish(Board::Default(), true);
    total = 0;
    for (double p : t) total += p;
    EXPECT_NEAR(total, 1, 1e-9);
}
