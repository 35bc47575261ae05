#include "game/BoardLayout.h"

int BoardLayout::Row(int n) { return (n - 1) / Columns; }

int BoardLayout::Column(int n) {
    int col = (n - 1) % Columns;
    // Odd rows run right to left.
    return Row(n) % 2 == 1 ? Columns - 1 - col : col;
}

engine::Vec3 BoardLayout::SquareCentre(int n) {
    const float half = (Columns - 1) / 2.0f;  // 4.5: the board is centred on the origin
    if (n == StartSquare) return {-half, -half - OutsideRowOffset, 0};
    if (n == FinishSquare) return {-half, half + OutsideRowOffset, 0};
    if (!IsBoardSquare(n)) return {};
    return {static_cast<float>(Column(n)) - half, static_cast<float>(Row(n)) - half, 0};
}
