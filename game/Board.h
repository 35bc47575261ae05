#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "game/LaddersData.h"
#include "game/SnakesData.h"

// The snakes and ladders of one board, as loaded from a board file
// (docs/board-format.md). Everything the board feeds (the match tables, the
// figures and characters, the voice lines) is made from these two tables, in
// this order, so their indices are the indices used everywhere else.
class Board {
public:
    std::string name;
    std::vector<SnakesData> snakes;
    std::vector<LaddersData> ladders;

    // Reads and validates a board file. On failure `out` is left untouched and
    // `error` names the file and the offending entry.
    static bool LoadFile(const std::string& path, Board& out, std::string& error);
    // The same for text already in memory; `source` names it in messages.
    static bool Parse(std::string_view text, std::string_view source, Board& out, std::string& error);
    // Checks the rules every board must keep; returns "" when it keeps them,
    // else a message naming `source` and the entry.
    static std::string Validate(const Board& board, std::string_view source);

    // The shipped board (assets/boards/classic.json), loaded once. If the file
    // cannot be used the error is logged and the same board, compiled in, is
    // used instead, so the game always has a board to play on.
    static const Board& Default();
    // The compiled-in copy of the shipped board.
    static Board Builtin();
    // Where the shipped board is looked for: $SNAKES_ASSETS_DIR/boards/classic.json,
    // else the source tree's assets folder.
    static std::string DefaultPath();

    bool operator==(const Board& o) const;
};
