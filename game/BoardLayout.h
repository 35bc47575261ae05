#pragma once
#include "engine/Math.h"

// Where the squares of the board lie in the world. One square is one world
// unit; square 1 is bottom-left and the rows run back and forth (serpentine),
// so 11 sits above 10 and 100 is top-left. Square 0 is the start area below
// square 1 and 101 the finish block above square 100.
class BoardLayout {
public:
    static constexpr int StartSquare = 0;
    static constexpr int FirstSquare = 1;
    static constexpr int LastSquare = 100;
    static constexpr int FinishSquare = 101;
    static constexpr int Columns = 10;
    static constexpr int Rows = 10;
    // Distance of the start area and the finish block from the board's edge row.
    static constexpr float OutsideRowOffset = 1.25f;

    // Centre of square n (0..101) at z = 0; the origin for any other number.
    static engine::Vec3 SquareCentre(int n);
    // Row (0 at the bottom) and column (0 at the left) of a board square 1..100.
    static int Row(int n);
    static int Column(int n);
    static bool IsBoardSquare(int n) { return n >= FirstSquare && n <= LastSquare; }
};
