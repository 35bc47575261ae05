/*
 * Checks the board's data and geometry: JSON definitions load or are refused with a message that
 * points at the fault, squares map to positions, and primes and perfect squares are recognised.
 * Texts that must fail run through one parameterised test, where Wrap supplies most of the JSON,
 * Board::Parse judges it and the message is searched for an expected fragment. The shipped board
 * is judged by the local number helpers instead of BoardNumbers, so an error there cannot hide a
 * misplaced snake or ladder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/Board.h"
#include "game/BoardLayout.h"
#include "game/BoardNumbers.h"

namespace {

// Trial division up to and including the square root: 49 is caught by 7 because 7 * 7 <= 49 still
// holds. Anything below 2 is ruled out first.
bool IsPrime(int n) {
    if (n < 2) return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

// Rounds the root to the nearest whole number and squares it again, so a root a hair below a whole
// number still counts: 50 gives 7, and 49 is not 50. Needs n to be zero or more.
bool IsPerfectSquare(int n) {
    int r = static_cast<int>(std::lround(std::sqrt(n)));
    return r * r == n;
}

// Pastes the entries in unchanged, so callers supply their own commas and can pass malformed ones.
// An empty argument gives an empty table, not a missing one.
std::string Wrap(const std::string& snakes, const std::string& ladders) {
    return "{\"snakes\": [" + snakes + "], \"ladders\": [" + ladders + "]}";
}

}  // namespace

TEST(Board, TheShippedFileLoadsAndMatchesTheBuiltInCopy) {
    Board board;
    std::string error;
    // Stops here on failure, since the comparisons below would otherwise run on a board that was
    // never loaded.
    ASSERT_TRUE(Board::LoadFile(Board::DefaultPath(), board, error)) << error;
    EXPECT_EQ(board, Board::Builtin());
    EXPECT_EQ(Board::Default(), Board::Builtin());
}

TEST(Board, TheShippedBoardKeepsWhatTheGamesTextsPromise) {
    const Board& b = Board::Default();
    ASSERT_GE(b.snakes.size(), 6u);
    ASSERT_GE(b.ladders.size(), 6u);
    std::set<int> snakeRows, ladderRows;
    for (const SnakesData& s : b.snakes) {
        EXPECT_TRUE(IsPerfectSquare(s.origin)) << s.origin;
        // 100 is itself a perfect square, so the check above would let it through.
        EXPECT_NE(s.origin, 100);
        EXPECT_LT(s.destination, s.origin);
        snakeRows.insert(BoardLayout::Row(s.origin));
    }
    for (const LaddersData& l : b.ladders) {
        EXPECT_TRUE(IsPrime(l.origin)) << l.origin;
        EXPECT_GT(l.destination, l.origin);
        ladderRows.insert(BoardLayout::Row(l.origin));
    }
    // Spread over the board, not bunched in a corner.
    EXPECT_GE(snakeRows.size(), 6u);
    // The sets hold each row once, so several origins in one row count as one; snakes on 4 and 9
    // both add only the bottom row.
    EXPECT_GE(ladderRows.size(), 6u);
    EXPECT_TRUE(Board::Validate(b, "classic").empty());
}

struct BadBoard {
    const char* what;
    std::string text;
    const char* expected;  // a fragment the message must hold
};

class BoardRefuses : public ::testing::TestWithParam<BadBoard> {};

TEST_P(BoardRefuses, ABadBoardWithAMessageNamingFileAndEntry) {
    const BadBoard& c = GetParam();
    Board out;
    // A marker to show that a refused text leaves the caller's board alone; a parser that wrote
    // the name before finding the fault would lose it.
    out.name = "untouched";
    std::string error;
    EXPECT_FALSE(Board::Parse(c.text, "custom.json", out, error)) << c.what;
    EXPECT_NE(error.find("custom.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(out.name, "untouched");
}

// The bracketed index counts from zero within its own table: in "snake up" the first snake is
// valid, so the message must name snakes[1]. Numbers are not coerced: "16" as text and 22.5 are
// both refused. The huge origin does not fit a 32-bit int and must still be reported as an unknown
// square, not wrapped into a valid one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardRefuses,
    ::testing::Values(
        BadBoard{"unknown origin", Wrap(R"({"origin": 120, "destination": 5})", ""), "snakes[0] (120 -> 5): unknown square 120"},
        BadBoard{"unknown destination", Wrap("", R"({"origin": 3, "destination": 101})"), "ladders[0] (3 -> 101): unknown square 101"},
        BadBoard{"square zero", Wrap(R"({"origin": 16, "destination": 0})", ""), "unknown square 0"},
        BadBoard{"snake up", Wrap(R"({"origin": 16, "destination": 6}, {"origin": 30, "destination": 50})", ""), "snakes[1] (30 -> 50): a snake must lead down"},
        BadBoard{"ladder down", Wrap("", R"({"origin": 50, "destination": 30})"), "ladders[0] (50 -> 30): a ladder must lead up"},
        BadBoard{"two snakes one origin", Wrap(R"({"origin": 16, "destination": 6}, {"origin": 16, "destination": 2})", ""), "snakes[1] (16 -> 2): snakes[0] already starts on square 16"},
        BadBoard{"two ladders one origin", Wrap("", R"({"origin": 3, "destination": 22}, {"origin": 3, "destination": 40})"), "ladders[1] (3 -> 40): ladders[0] already starts on square 3"},
        BadBoard{"ladder foot on 95", Wrap("", R"({"origin": 95, "destination": 99})"), "may not start on squares 95 to 99"},
        BadBoard{"ladder foot on 99", Wrap("", R"({"origin": 98, "destination": 99})"), "may not start on squares 95 to 99"},
        BadBoard{"origin on 1", Wrap("", R"({"origin": 1, "destination": 20})"), "may start on square 1"},
        BadBoard{"origin on 97", Wrap(R"({"origin": 97, "destination": 20})", ""), "may start on square 97"},
        BadBoard{"origin on 100", Wrap(R"({"origin": 100, "destination": 20})", ""), "may start on square 100"},
        BadBoard{"not JSON", "{\"snakes\": [", "not valid JSON"},
        BadBoard{"not an object", "[1, 2]", "must be a JSON object"},
        BadBoard{"missing ladders", R"({"snakes": []})", "missing the \"ladders\" table"},
        BadBoard{"table not an array", R"({"snakes": {}, "ladders": []})", "\"snakes\" must be an array"},
        BadBoard{"entry not an object", Wrap("5", ""), "snakes[0] must be an object"},
        BadBoard{"text number", Wrap(R"({"origin": "16", "destination": 6})", ""), "snakes[0] needs an integer \"origin\""},
        BadBoard{"fraction", Wrap("", R"({"origin": 3, "destination": 22.5})"), "ladders[0] needs an integer \"destination\""},
        BadBoard{"huge number", Wrap(R"({"origin": 99999999999999, "destination": 6})", ""), "unknown square"},
        BadBoard{"name not text", R"({"name": 7, "snakes": [], "ladders": []})", "\"name\" must be text"},
        BadBoard{"other format", R"({"format": "chess", "snakes": [], "ladders": []})", "\"format\""},
        BadBoard{"other version", R"({"version": 2, "snakes": [], "ladders": []})", "version"}));

// Duplicate origins are refused only within one table, so a snake and a ladder may both start on
// 16.
TEST(Board, ASnakeAndALadderMayShareASquare) {
    Board b;
    std::string error;
    EXPECT_TRUE(Board::Parse(Wrap(R"({"origin": 16, "destination": 6})", R"({"origin": 16, "destination": 40})"), "x",
                             b, error))
        << error;
    EXPECT_EQ(b.snakes.size(), 1u);
    EXPECT_EQ(b.ladders.size(), 1u);
}

TEST(Board, AMissingFileIsRefusedByName) {
    Board b;
    std::string error;
    EXPECT_FALSE(Board::LoadFile("/nonexistent/board.json", b, error));
    EXPECT_NE(error.find("/nonexistent/board.json"), std::string::npos);
}

TEST(Board, ACustomFileWithOtherCountsLoads) {
    std::string path = ::testing::TempDir() + "/two-snakes.json";
    {
        // The inner block closes the stream, which flushes the text to disk before LoadFile opens
        // the file.
        std::ofstream f(path);
        f << R"({"name": "Tiny", "snakes": [{"origin": 50, "destination": 10}, {"origin": 90, "destination": 2}],
                 "ladders": [{"origin": 7, "destination": 60}]})";
    }
    Board b;
    std::string error;
    ASSERT_TRUE(Board::LoadFile(path, b, error)) << error;
    EXPECT_EQ(b.name, "Tiny");
    ASSERT_EQ(b.snakes.size(), 2u);
    // Entries keep their order in the file, so the snake from 90 comes second.
    EXPECT_EQ(b.snakes[1].origin, 90);
    EXPECT_EQ(b.snakes[1].destination, 2);
    ASSERT_EQ(b.ladders.size(), 1u);
    std::remove(path.c_str());
}

TEST(BoardLayout, SquaresRunBackAndForthFromTheBottomLeft) {
    struct Case {
        int square;
        // Squares are one unit wide and centred on the origin, with every other row running right
        // to left. For 57, (57 - 1) / 10 gives row 5, remainder 6; that row starts at the right,
        // so x = 4.5 - 6 = -1.5 and y = -4.5 + 5 = 0.5. Squares 0 and 101 lie off the board, 1.25
        // units below square 1 and above square 100.
        float x, y;
    } cases[] = {{1, -4.5f, -4.5f}, {10, 4.5f, -4.5f}, {11, 4.5f, -3.5f}, {20, -4.5f, -3.5f},
                 {57, -1.5f, 0.5f}, {100, -4.5f, 4.5f}, {0, -4.5f, -5.75f}, {101, -4.5f, 5.75f}};
    for (const Case& c : cases) {
        engine::Vec3 p = BoardLayout::SquareCentre(c.square);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.square;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.square;
    }
}

// The markings the pop-ups, the tutorial and the board picture draw from.
TEST(BoardNumbers, PrimesAndSquaresOfTheBoard) {
    std::vector<int> primes, squares;
    for (int n = BoardLayout::FirstSquare; n <= BoardLayout::LastSquare; ++n) {
        if (BoardNumbers::IsPrime(n)) primes.push_back(n);
        if (BoardNumbers::IsPerfectSquare(n)) squares.push_back(n);
    }
    // A count of 25 together with the 25 primes listed below proves that no other number on the
    // board is marked.
    EXPECT_EQ(primes.size(), 25u);
    EXPECT_EQ(primes.front(), 2);
    EXPECT_EQ(primes.back(), 97);
    for (int p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97})
        EXPECT_TRUE(BoardNumbers::IsPrime(p)) << p;
    EXPECT_EQ(squares, (std::vector<int>{1, 4, 9, 16, 25, 36, 49, 64, 81, 100}));
    // Numbers outside the board must get a plain no, including negative ones, which have no real
    // square root.
    EXPECT_FALSE(BoardNumbers::IsPrime(0));
    EXPECT_FALSE(BoardNumbers::IsPrime(1));
    EXPECT_FALSE(BoardNumbers::IsPrime(-7));
    EXPECT_FALSE(BoardNumbers::IsPerfectSquare(-4));
}
