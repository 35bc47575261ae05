/*
 * Turns board text into two checked tables of origin and destination squares. LoadFile gathers the
 * bytes and hands them to Parse, which fills a board of its own, has Validate check it and only
 * then moves it into the caller's object. A failure travels back as false plus a message that
 * starts with the source's name, so the caller can log it as it stands. Default runs that path
 * once for the shipped board and falls back to the compiled-in tables.
 */
#include "game/Board.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Log.h"

#ifndef SNAKES_ASSETS_DIR
// Takes effect only when the build has not defined the folder itself; DefaultPath uses it when the
// environment names none.
#define SNAKES_ASSETS_DIR "assets"
#endif

namespace {

// Far larger than any real board; keeps a wrong path (a huge file) from being read whole.
constexpr std::streamsize MaxFileBytes = 1 << 20;

// Squares an origin may not use: the first square (a token could never land
// there), 97 (the Twist shortcut square) and 100 (the turn-back square).
bool ForbiddenOrigin(int square) { return square == 1 || square == 97 || square == 100; }

// Works for both tables because each entry type can be brace-initialised from two ints, origin
// first. Entries are appended in file order, which keeps their indices. An empty array passes, a
// missing one does not. After a failure `out` may hold the entries read so far, so the caller has
// to discard it.
template <class Entry>
bool ReadTable(const nlohmann::json& doc, const char* key, std::string_view source, std::vector<Entry>& out,
               std::string& error) {
    auto it = doc.find(key);
    if (it == doc.end()) {
        error = engine::Log::Concat(source, ": missing the \"", key, "\" table");
        return false;
    }
    if (!it->is_array()) {
        error = engine::Log::Concat(source, ": \"", key, "\" must be an array of {\"origin\", \"destination\"}");
        return false;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        const nlohmann::json& item = (*it)[i];
        if (!item.is_object()) {
            error = engine::Log::Concat(source, ": ", key, "[", i, "] must be an object with \"origin\" and \"destination\"");
            return false;
        }
        // Filled in the order of `fields`, so slot 0 is the origin and slot 1 the destination.
        int values[2] = {0, 0};
        const char* fields[2] = {"origin", "destination"};
        for (int f = 0; f < 2; ++f) {
            auto v = item.find(fields[f]);
            // Signed and unsigned integers both count here; 5.0 is a float to the JSON library and
            // is refused.
            if (v == item.end() || !v->is_number_integer()) {
                error = engine::Log::Concat(source, ": ", key, "[", i, "] needs an integer \"", fields[f], "\"");
                return false;
            }
            // Far-off numbers are kept recognisable (and inside int) for Validate's message.
            constexpr std::int64_t Far = 1 << 30;
            // Unsigned numbers are limited before the conversion, since one above the signed
            // 64-bit maximum would otherwise turn negative. 5000000000 becomes 1073741824, which
            // fits an int and is still refused as an unknown square.
            std::int64_t n = v->is_number_unsigned()
                                 ? static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), Far))
                                 : std::max<std::int64_t>(-Far, std::min<std::int64_t>(v->get<std::int64_t>(), Far));
            values[f] = static_cast<int>(n);
        }
        out.push_back(Entry{values[0], values[1]});
    }
    return true;
}

// Gives the entry's place and content together, such as snakes[2] (25 -> 12), so the author of a
// board can find it by either.
std::string Describe(const char* table, size_t index, int origin, int destination) {
    return engine::Log::Concat(table, "[", index, "] (", origin, " -> ", destination, ")");
}

}  // namespace

bool Board::Parse(std::string_view text, std::string_view source, Board& out, std::string& error) {
    // The last argument turns exceptions off: bad text yields a discarded value, which the next
    // test turns into a message.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        error = engine::Log::Concat(source, ": not valid JSON");
        return false;
    }
    // An array or a bare number is valid JSON too, so it gets a message of its own rather than a
    // complaint about a missing table.
    if (!doc.is_object()) {
        error = engine::Log::Concat(source, ": the board must be a JSON object");
        return false;
    }
    // The marker may be left out, but one that is present has to match exactly. The type is tested
    // first because get would throw on anything but text.
    if (auto f = doc.find("format"); f != doc.end() && !(f->is_string() && f->get<std::string>() == "snakes-board")) {
        error = engine::Log::Concat(source, ": \"format\" must be \"snakes-board\"");
        return false;
    }
    if (auto v = doc.find("version"); v != doc.end() && !(v->is_number_integer() && v->get<std::int64_t>() == 1)) {
        error = engine::Log::Concat(source, ": unsupported \"version\" (this game reads version 1)");
        return false;
    }
    // Built aside so that a failure further down leaves the caller's board as it was.
    Board board;
    if (auto n = doc.find("name"); n != doc.end()) {
        if (!n->is_string()) {
            error = engine::Log::Concat(source, ": \"name\" must be text");
            return false;
        }
        board.name = n->get<std::string>();
    }
    if (!ReadTable(doc, "snakes", source, board.snakes, error)) return false;
    if (!ReadTable(doc, "ladders", source, board.ladders, error)) return false;
    // An empty result means the board passed, so a successful parse also clears whatever message
    // `error` held before.
    error = Validate(board, source);
    if (!error.empty()) return false;
    out = std::move(board);
    return true;
}

// Stops at the first broken rule, snakes before ladders and each table in file order. Ranges are
// tested before directions, so a destination of 0 is reported as an unknown square and not as a
// wrong direction.
std::string Board::Validate(const Board& board, std::string_view source) {
    auto onBoard = [](int n) { return n >= 1 && n <= 100; };
    for (size_t i = 0; i < board.snakes.size(); ++i) {
        const SnakesData& s = board.snakes[i];
        std::string what = Describe("snakes", i, s.origin, s.destination);
        if (!onBoard(s.origin))
            return engine::Log::Concat(source, ": ", what, ": unknown square ", s.origin, " (squares are 1 to 100)");
        if (!onBoard(s.destination))
            return engine::Log::Concat(source, ": ", what, ": unknown square ", s.destination,
                                       " (squares are 1 to 100)");
        // Equality is refused as well: a snake from 25 to 25 would lead nowhere.
        if (s.destination >= s.origin) return engine::Log::Concat(source, ": ", what, ": a snake must lead down");
        if (ForbiddenOrigin(s.origin))
            return engine::Log::Concat(source, ": ", what, ": no snake or ladder may start on square ", s.origin);
        // Looking only at earlier entries blames the later duplicate and names the one it repeats.
        // The loop stays short, as the entries before it have distinct origins between 1 and 100.
        for (size_t j = 0; j < i; ++j)
            if (board.snakes[j].origin == s.origin)
                return engine::Log::Concat(source, ": ", what, ": snakes[", j, "] already starts on square ", s.origin);
    }
    for (size_t i = 0; i < board.ladders.size(); ++i) {
        const LaddersData& l = board.ladders[i];
        std::string what = Describe("ladders", i, l.origin, l.destination);
        if (!onBoard(l.origin))
            return engine::Log::Concat(source, ": ", what, ": unknown square ", l.origin, " (squares are 1 to 100)");
        if (!onBoard(l.destination))
            return engine::Log::Concat(source, ": ", what, ": unknown square ", l.destination,
                                       " (squares are 1 to 100)");
        if (l.destination <= l.origin) return engine::Log::Concat(source, ": ", what, ": a ladder must lead up");
        // Square 97 is caught here with the general message, so the range test below adds 95, 96,
        // 98 and 99.
        if (ForbiddenOrigin(l.origin))
            return engine::Log::Concat(source, ": ", what, ": no snake or ladder may start on square ", l.origin);
        // A climb right after the Twist turn-back would leave the token walking
        // backwards into its next move.
        if (l.origin >= 95 && l.origin <= 99)
            return engine::Log::Concat(source, ": ", what, ": a ladder may not start on squares 95 to 99");
        for (size_t j = 0; j < i; ++j)
            if (board.ladders[j].origin == l.origin)
                return engine::Log::Concat(source, ": ", what, ": ladders[", j, "] already starts on square ",
                                           l.origin);
    }
    return {};
}

bool Board::LoadFile(const std::string& path, Board& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = engine::Log::Concat(path, ": cannot be opened");
        return false;
    }
    std::string text;
    char buffer[4096];
    // The last, partly filled read reports failure, so gcount decides whether bytes are left to
    // keep. A file of 5000 bytes gives 4096, then a failed read with 904, then one with 0 that
    // ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Tested after each chunk, so the text passes the limit by at most one buffer before
        // reading stops; a file of exactly 1048576 bytes is accepted.
        if (static_cast<std::streamsize>(text.size()) > MaxFileBytes) {
            error = engine::Log::Concat(path, ": too large for a board file");
            return false;
        }
    }
    // Reaching the end sets the eof and fail bits but not the bad bit, so this picks out real read
    // errors.
    if (in.bad()) {
        error = engine::Log::Concat(path, ": could not be read");
        return false;
    }
    return Parse(text, path, out, error);
}

std::string Board::DefaultPath() {
    const char* dir = std::getenv("SNAKES_ASSETS_DIR");
    // A variable that is set but empty counts as unset; otherwise the path would start at the file
    // system's root.
    std::string base = dir && *dir ? dir : SNAKES_ASSETS_DIR;
    return base + "/boards/classic.json";
}

// Default returns these tables without running Validate, so an edit has to keep its rules by hand.
// Snakes start on perfect squares and ladders on primes, as the board's markings say, and the
// order has to match the shipped file because indices are used elsewhere.
Board Board::Builtin() {
    Board b;
    b.name = "Classic";
    b.snakes = {{9, 2}, {16, 6}, {25, 12}, {36, 15}, {49, 30}, {64, 42}, {81, 58}};
    b.ladders = {{3, 22}, {11, 26}, {19, 38}, {31, 52}, {43, 63}, {59, 77}, {71, 91}, {83, 94}};
    return b;
}

const Board& Board::Default() {
    // A local static runs its initialiser on the first call only, so a later change to the file or
    // the environment variable has no effect while the program runs.
    static const Board board = [] {
        Board loaded;
        std::string error;
        if (LoadFile(DefaultPath(), loaded, error)) return loaded;
        engine::Log::Error("Board: ", error, "; playing the built-in classic board");
        return Builtin();
    }();
    return board;
}

// Order counts: the same snakes listed differently make a different board, since their indices
// differ. Comparing the sizes first keeps the loops inside both tables.
bool Board::operator==(const Board& o) const {
    auto sameSnakes = snakes.size() == o.snakes.size();
    for (size_t i = 0; sameSnakes && i < snakes.size(); ++i)
        sameSnakes = snakes[i].origin == o.snakes[i].origin && snakes[i].destination == o.snakes[i].destination;
    auto sameLadders = ladders.size() == o.ladders.size();
    for (size_t i = 0; sameLadders && i < ladders.size(); ++i)
        sameLadders =
            ladders[i].origin == o.ladders[i].origin && ladders[i].destination == o.ladders[i].destination;
    return name == o.name && sameSnakes && sameLadders;
}
