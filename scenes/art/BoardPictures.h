#pragma once

namespace engine::render {
class VectorCanvas;
}

// Board pictures shared by the match board and the tutorial's picture of it.
// The whole board: 10 x 10 squares in their colours inside a frame, the
// picture spanning spanSquares squares; with markings, the perfect squares
// and primes ringed and the way on shown in each square's corner.
// Glossed, every square also carries the gloss and edge of the square
// picture, tinted light and dark like a chequer: the match board draws its
// squares that way in one picture.
void PaintBoardPicture(engine::render::VectorCanvas& c, float spanSquares, bool markings, bool glossed = false);
// The square numbers 1 to 100 alone, each with a pale rim, placed as on
// PaintBoardPicture of the same span; clear everywhere else.
void PaintBoardNumbers(engine::render::VectorCanvas& c, float spanSquares);
// The size of a square number's letters, in squares: 10 px on the smallest
// phone (a square is a third of 100 logical units there), as big as the
// screens' own labels.
constexpr float SquareNumberSize = 0.31f;
// The start area's plate with four pads where the tokens wait, around
// padsAt of its width.
void PaintStartPlate(engine::render::VectorCanvas& c, float padsAt = 0.5f);
void PaintFinishPlate(engine::render::VectorCanvas& c);
