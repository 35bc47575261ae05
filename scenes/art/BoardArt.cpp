#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/TextLayout.h"
#include "game/BoardNumbers.h"

#include "scenes/art/ArtAreas.h"
#include "scenes/art/ArtKit.h"
#include "scenes/art/BoardPictures.h"
#include "scenes/art/GameArt.h"

using namespace art;

namespace {

// The rows climb through the rainbow, so a player can tell at a glance how
// far up a token is.
Color RowColour(int row) {
    static const unsigned rows[10] = {0xFF8A80, 0xFFB26B, 0xFFE27A, 0xC5E67A, 0x8EDB9A,
                                      0x7FD8E0, 0x8EC5FF, 0xA9A8F5, 0xD7A3F0, 0xFF9EC7};
    return Hex(rows[row % 10]);
}

// The tints of the match board's squares, light and dark like a chequer.
const Color SquareLight(0.98f, 0.93f, 0.8f);
const Color SquareDark(0.86f, 0.74f, 0.55f);

// A square number as a label on the board draws it: bold, centred on the
// square, SquareNumberSize of a square high, in a dark brown.
constexpr float NumberSize = SquareNumberSize;
const Color NumberInk(0.35f, 0.25f, 0.15f);
// The pale rim that keeps a number readable where a snake or a ladder lies
// over its square.
const Color NumberRim(0.98f, 0.91f, 0.8f, 0.92f);

void PaintSquareNumber(VectorCanvas& c, int n, float cx, float cy, float unit) {
    float fontPx = std::round(NumberSize * unit * 2) / 2;
    if (fontPx < 1) return;
    const std::string text = std::to_string(n);
    engine::render::TextLayout layout = engine::render::TextLayout::Make(c, text, engine::render::Font{fontPx, true}, 0);
    auto byte = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255) / 255; };
    Color ink(byte(NumberInk.r), byte(NumberInk.g), byte(NumberInk.b), 1);
    layout.Draw(c, cx - layout.width / 2, cy - layout.height / 2, layout.width, layout.height,
                engine::render::TextLayout::Align::Center, Paint::Solid(ink), std::max(1.5f, fontPx * 0.22f),
                Paint::Solid(NumberRim));
}

// The gloss and edge of one square in the rectangle (x, y, w, h): a white
// gloss as the tint colours it.
void PaintSquareGloss(VectorCanvas& c, float x, float y, float w, float h, Color tint) {
    c.BeginPath();
    c.RoundedRect(x + w * 0.06f, y + h * 0.06f, w * 0.88f, h * 0.4f, w * 0.1f);
    c.Fill(Vertical(y + h * 0.06f, y + h * 0.46f, Color(tint.r, tint.g, tint.b, 0.3f), Color(tint.r, tint.g, tint.b, 0)));
    c.BeginPath();
    c.RoundedRect(x + w * 0.035f, y + h * 0.035f, w * 0.93f, h * 0.93f, w * 0.12f);
    c.Stroke(Paint::Solid(Color(0, 0, 0, 0.1f)), std::max(1.0f, w * 0.02f));
}

}  // namespace

// The board under the squares: every square in its colour, in the order the
// tokens travel (1 bottom-left, along the row, up, and back), with the
// perfect squares ringed in coral (where snakes lie in wait) and the primes
// ringed in green (where ladders stand), as the tutorial explains them.
void PaintBoardPicture(VectorCanvas& c, float spanSquares, bool markings, bool glossed) {
    float w = Width(c), h = Height(c);
    // The picture spans 10 squares and a frame around them.
    float unit = w / spanSquares, unitY = h / spanSquares;
    float margin = (spanSquares - 10) / 2 * unit, marginY = (spanSquares - 10) / 2 * unitY;
    float r = unit * 0.35f;
    c.BeginPath();
    c.RoundedRect(0, 0, w, h, r);
    c.Fill(Vertical(0, h, Hex(0x8A4FC9), Hex(0x4B2A86)));
    c.BeginPath();
    c.RoundedRect(margin * 0.35f, marginY * 0.35f, w - margin * 0.7f, h - marginY * 0.7f, r * 0.8f);
    c.Stroke(Paint::Solid(Color(1, 1, 1, 0.35f)), std::max(1.5f, unit * 0.03f));
    c.BeginPath();
    c.Rect(margin, marginY, w - 2 * margin, h - 2 * marginY);
    c.Fill(Paint::Solid(Hex(0x3A2266)));

    float gap = std::max(1.0f, unit * 0.035f);
    for (int n = 1; n <= 100; ++n) {
        int row = (n - 1) / 10, col = (n - 1) % 10;
        if (row % 2 == 1) col = 9 - col;
        float x = margin + col * unit, y = marginY + (9 - row) * unitY;
        Color base = RowColour(row);
        Color face = (row + col) % 2 == 0 ? Lighter(base, 0.5f) : Lighter(base, 0.18f);
        c.BeginPath();
        c.RoundedRect(x + gap, y + gap, unit - 2 * gap, unitY - 2 * gap, unit * 0.12f);
        c.Fill(Vertical(y, y + unitY, Lighter(face, 0.25f), face));

        float cx = x + unit / 2, cy = y + unitY / 2;
        // The match board's squares, each lit as the lone square picture
        // tinted light and dark in turn lights it, over its markings (the
        // numbers are a picture of their own, "board/numbers").
        auto finish = [&] {
            if (!glossed) return;
            PaintSquareGloss(c, x, y, unit, unitY, (row + col) % 2 == 0 ? SquareLight : SquareDark);
        };
        if (!markings) {
            finish();
            continue;
        }
        // The way on: a small chevron in the corner, pointing along the row
        // (and up, at the row's end).
        bool rightward = row % 2 == 0;
        bool rowEnd = (n % 10) == 0 && n < 100;
        c.BeginPath();
        float s = unit * 0.07f;
        float ax = rowEnd ? cx : (rightward ? x + unit * 0.84f : x + unit * 0.16f);
        float ay = rowEnd ? y + unitY * 0.14f : y + unitY * 0.84f;
        if (rowEnd) {
            c.MoveTo(ax - s, ay + s * 0.6f);
            c.LineTo(ax, ay - s * 0.6f);
            c.LineTo(ax + s, ay + s * 0.6f);
        } else {
            float d = rightward ? 1.0f : -1.0f;
            c.MoveTo(ax - d * s * 0.6f, ay - s);
            c.LineTo(ax + d * s * 0.6f, ay);
            c.LineTo(ax - d * s * 0.6f, ay + s);
        }
        c.Stroke(Paint::Solid(WithAlpha(Darker(base, 0.45f), 0.55f)), std::max(1.0f, unit * 0.03f));

        // 1 and 100 are perfect squares too, but no snake can lie there.
        bool square = BoardNumbers::IsPerfectSquare(n) && n > 1 && n < 100;
        if (square || BoardNumbers::IsPrime(n)) {
            Color ring = square ? Hex(0xE8453C) : Hex(0x2E9E46);
            float rr = unit * 0.3f;
            c.BeginPath();
            c.Circle(cx, cy, rr);
            c.Fill(Paint::Solid(Color(1, 1, 1, 0.45f)));
            c.Stroke(Paint::Solid(WithAlpha(ring, 0.9f)), std::max(1.5f, unit * 0.045f));
        }
        finish();
    }
}

// The numbers alone, each with a pale rim, on a clear picture of the same
// size as the board's: laid over the snakes and ladders (and under the
// tokens), so a snake's head or a ladder's rail never hides one.
void PaintBoardNumbers(VectorCanvas& c, float spanSquares) {
    float w = Width(c), h = Height(c);
    float unit = w / spanSquares, unitY = h / spanSquares;
    float margin = (spanSquares - 10) / 2 * unit, marginY = (spanSquares - 10) / 2 * unitY;
    for (int n = 1; n <= 100; ++n) {
        int row = (n - 1) / 10, col = (n - 1) % 10;
        if (row % 2 == 1) col = 9 - col;
        float x = margin + col * unit, y = marginY + (9 - row) * unitY;
        PaintSquareNumber(c, n, x + unit / 2, y + unitY / 2, unitY);
    }
}

namespace {

// A square laid over the board's own colours: only a soft gloss and a fine
// edge, so the board beneath shows through whatever tint the square has.
void PaintSquare(VectorCanvas& c) { PaintSquareGloss(c, 0, 0, Width(c), Height(c), Color(1, 1, 1)); }

void Plate(VectorCanvas& c, Color top, Color bottom, Color rim) {
    float w = Width(c), h = Height(c);
    float r = std::min(w, h) * 0.3f;
    SoftShadow(c, w * 0.04f, h * 0.1f, w * 0.92f, h * 0.84f, r, std::min(w, h) * 0.08f, Color(0, 0, 0, 0.35f));
    c.BeginPath();
    c.RoundedRect(w * 0.04f, h * 0.06f, w * 0.92f, h * 0.84f, r);
    c.Fill(Vertical(h * 0.06f, h * 0.9f, top, bottom));
    c.Stroke(Paint::Solid(rim), std::max(2.0f, h * 0.05f));
}

}  // namespace

void PaintStartPlate(VectorCanvas& c, float padsAt) {
    float w = Width(c), h = Height(c);
    Plate(c, Hex(0xBDEBFF), Hex(0x6FC6F2), Hex(0x2A86C8));
    // Four little pads where the tokens wait.
    for (int i = 0; i < 4; ++i) {
        c.BeginPath();
        c.Circle(w * padsAt + (i % 2 == 0 ? -0.2f : 0.2f) * h, h * (i < 2 ? 0.28f : 0.72f), std::min(w, h) * 0.16f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 0.35f)));
    }
    Sparkle(c, w * 0.12f, h * 0.3f, h * 0.1f, Color(1, 1, 1, 0.9f));
    Sparkle(c, w * 0.88f, h * 0.7f, h * 0.08f, Color(1, 1, 1, 0.8f));
}

void PaintFinishPlate(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    Plate(c, Hex(0xFFF1A6), Hex(0xFFC531), Hex(0xC9851A));
    // Narrow chequered bands at both ends, like a finishing line, leaving
    // the middle clear for the word the scene writes over it.
    float cell = h * 0.1f;
    for (int side = 0; side < 2; ++side) {
        float x0 = side == 0 ? w * 0.04f : w * 0.96f - 2 * cell;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 7; ++j) {
                c.BeginPath();
                c.Rect(x0 + i * cell, h * 0.13f + j * cell, cell, cell);
                c.Fill(Paint::Solid((i + j) % 2 == 0 ? Hex(0x2B2440, 0.85f) : Color(1, 1, 1, 0.9f)));
            }
    }
    Sparkle(c, w * 0.5f, h * 0.16f, h * 0.09f, Color(1, 1, 1, 0.95f));
}

namespace {

void PaintHint(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.RoundedRect(1, 1, w - 2, h - 2, h / 2 - 1);
    c.Fill(Paint::Solid(Hex(0xFFF8E8, 0.92f)));
    c.Stroke(Paint::Solid(Hex(0xC9851A, 0.9f)), std::max(1.5f, h * 0.06f));
}

// The Normal finish: a cup for the first home.
void PaintTargetNormal(VectorCanvas& c) {
    float s = FitDesign(c, 140, 100);
    (void)s;
    c.BeginPath();
    c.Ellipse(70, 92, 34, 6);
    c.Fill(Paint::Solid(Color(0, 0, 0, 0.25f)));
    Color gold = Hex(0xFFC531), deep = Hex(0xC9851A);
    c.BeginPath();
    c.RoundedRect(46, 78, 48, 12, 4);
    c.Fill(Vertical(78, 90, Hex(0x8B5A2B), Hex(0x5E3A18)));
    c.BeginPath();
    c.Rect(63, 60, 14, 20);
    c.Fill(Vertical(60, 80, gold, deep));
    c.BeginPath();
    c.MoveTo(38, 12);
    c.LineTo(102, 12);
    c.CurveTo(102, 48, 90, 62, 70, 62);
    c.CurveTo(50, 62, 38, 48, 38, 12);
    c.ClosePath();
    c.Fill(Paint::Linear({38, 0}, {102, 0}, {{0, deep}, {0.35f, Hex(0xFFF1A6)}, {1, deep}}));
    c.Stroke(Paint::Solid(Hex(0x8A5A10)), 2.5f);
    for (int side = -1; side <= 1; side += 2) {
        c.BeginPath();
        float x = 70 + side * 32;
        c.MoveTo(x, 20);
        c.CurveTo(x + side * 18, 20, x + side * 18, 44, x - side * 4, 48);
        c.Stroke(Paint::Solid(gold), 6);
        c.Stroke(Paint::Solid(WithAlpha(Hex(0x8A5A10), 0.5f)), 1.5f);
    }
    c.BeginPath();
    StarPath(c, 70, 34, 13, 5.5f, 5);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.9f)));
}

// The Twist shortcut on 97: a ring of light with stars, open in the middle
// so the square's number shows through.
void PaintTargetTwist(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    float cx = w / 2, cy = h / 2, r = std::min(w, h) * 0.36f;
    c.BeginPath();
    c.Circle(cx, cy, r * 1.18f);
    c.Fill(Paint::Radial({cx, cy}, r * 1.18f,
                         {{0, Color(0.6f, 0.3f, 0.9f, 0)}, {0.7f, Color(0.6f, 0.3f, 0.9f, 0)},
                          {0.85f, Color(0.7f, 0.4f, 1.0f, 0.45f)}, {1, Color(0.6f, 0.3f, 0.9f, 0)}}));
    c.BeginPath();
    c.Circle(cx, cy, r);
    c.Stroke(Paint::Solid(Hex(0x8E44E0, 0.95f)), std::max(2.0f, r * 0.09f));
    for (int i = 0; i < 4; ++i) {
        float a = Pi / 4 + i * Pi / 2;
        c.BeginPath();
        StarPath(c, cx + r * std::cos(a), cy + r * std::sin(a), r * 0.22f, r * 0.09f, 5);
        c.Fill(Paint::Solid(Hex(0xFFD54F)));
        c.Stroke(Paint::Solid(Hex(0x8E44E0)), std::max(1.0f, r * 0.03f));
    }
}

}  // namespace

void AddBoardArt(GameArt& a) {
    a.Add("board/frame", [](VectorCanvas& c) { PaintBoardPicture(c, 10.4f, true); });
    a.Add("board/frame-glossed", [](VectorCanvas& c) { PaintBoardPicture(c, 10.4f, true, true); });
    a.Add("board/numbers", [](VectorCanvas& c) { PaintBoardNumbers(c, 10.4f); });
    a.Add("board/square", PaintSquare);
    // The match's plate: the tokens wait at its left end (0.85 squares in),
    // the word stands on its right end.
    a.Add("board/start", [](VectorCanvas& c) { PaintStartPlate(c, 0.85f * Height(c) / std::max(1.0f, Width(c))); });
    a.Add("board/finish", PaintFinishPlate);
    a.Add("board/hint", PaintHint);
    a.Add("board/target-normal", PaintTargetNormal);
    a.Add("board/target-twist", PaintTargetTwist);
}
