/*
 * Paints the tutorial's small pictures as vector shapes and registers them under "tutorial/"
 * names. AddTutorialArt is the way in: it hands GameArt one painter per name, wrapping the shared
 * ones in lambdas that fix a direction, a colour or a variant. The painters drawn here keep no
 * state between calls and, apart from the U-turn, take their geometry from the canvas's own width
 * and height, so a picture follows the box it gets. Within a painter the order of fills and
 * strokes is the layering: later shapes cover earlier ones.
 */
#include <algorithm>
#include <cmath>

#include "scenes/art/ArtAreas.h"
#include "scenes/art/ArtKit.h"
#include "scenes/art/BoardPictures.h"
#include "scenes/art/GameArt.h"

using namespace art;

// The tutorial's picture of the board, built up piece by piece. Pieces that
// the tutorial tints (arrows, the prime rings) are drawn white.
namespace {

void Bar(VectorCanvas& c, Color colour) {
    c.BeginPath();
    c.Rect(0, 0, Width(c), Height(c));
    c.Fill(Paint::Solid(colour));
}

// A line along the box with an arrowhead at one end; dir: 0 right, 1 left, 2 up.
void Arrow(VectorCanvas& c, int dir) {
    float w = Width(c), h = Height(c);
    bool vertical = dir == 2;
    // len runs along the arrow and thick across it, so the shapes below are written once, for an
    // arrow pointing right, and the transform turns them.
    float len = vertical ? h : w, thick = vertical ? w : h;
    c.Save();
    if (vertical) {
        // With the origin at the bottom left corner, the quarter turn makes local x run up the box
        // and local y run to the right.
        c.Translate(0, h);
        c.Rotate(-Pi / 2);
    } else if (dir == 1) {
        // A half turn about the far corner maps local (x, y) to (w - x, h - y), which stays inside
        // the box.
        c.Translate(w, h);
        c.Rotate(Pi);
    }
    // The head is as long as the arrow is thick, but at most 30% of the length, so a short arrow
    // keeps a shaft. In a 100 by 20 box it is min(20, 30) = 20: the shaft runs from 2 to 84 and
    // the head from 80 to 100, and the overlap leaves no gap.
    float head = std::min(thick * 1.0f, len * 0.3f);
    c.BeginPath();
    c.RoundedRect(thick * 0.1f, thick * 0.36f, len - head * 0.9f, thick * 0.28f, thick * 0.14f);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.95f)));
    c.BeginPath();
    c.MoveTo(len - head, thick * 0.05f);
    c.LineTo(len, thick * 0.5f);
    c.LineTo(len - head, thick * 0.95f);
    c.ClosePath();
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.95f)));
    c.Restore();
}

void Ring(VectorCanvas& c, Color colour) {
    float w = Width(c), h = Height(c);
    float r = std::min(w, h) * 0.42f;
    c.BeginPath();
    c.Circle(w / 2, h / 2, r);
    c.Fill(Paint::Solid(WithAlpha(colour, 0.18f)));
    // Half the outline falls outside the circle. At 0.14 of the radius it reaches 0.42 * 1.07,
    // about 0.45 of the shorter side, and so stays within the box.
    c.Stroke(Paint::Solid(colour), std::max(2.0f, r * 0.14f));
}

// A whole snake along x, head at the left end, tail at the right: a gentle
// S of body tapering to the tail, a round head with eyes and a tongue.
void Snake(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    Color skin = Hex(0x4CB84A), dark = Hex(0x2E7D32), belly = Hex(0xA5E07A);
    float headR = h * 0.36f;
    float x0 = headR * 1.2f, x1 = w - h * 0.08f;
    auto body = [&](float t) {
        float x = x0 + (x1 - x0) * t;
        // The rounded factor is a whole number of half waves, so the sine is zero at both ends and
        // the body meets the head and the tail tip at mid-height. In a 600 by 100 box the span is
        // 548.8, and 548.8 / 300 rounds to 2: one full S.
        float y = h / 2 + std::sin(t * Pi * std::max(1.0f, std::round((x1 - x0) / (h * 3)))) * h * 0.18f;
        return engine::Vec2{x, y};
    };
    const int steps = 40;
    // The whole curve is stroked once per pass, so the skin lies over the outline along its full
    // length and leaves a dark rim of 0.04 h on each side.
    for (int pass = 0; pass < 3; ++pass) {
        c.BeginPath();
        for (int i = 0; i <= steps; ++i) {
            engine::Vec2 p = body(static_cast<float>(i) / steps);
            if (i == 0)
                c.MoveTo(p.x, p.y);
            else
                c.LineTo(p.x, p.y);
        }
        // Drawn thick to thin: outline, skin, then a belly stripe.
        float width = pass == 0 ? h * 0.42f : (pass == 1 ? h * 0.34f : h * 0.1f);
        c.Stroke(Paint::Solid(pass == 0 ? dark : (pass == 1 ? skin : belly)), width);
    }
    // The tail tip.
    engine::Vec2 tip = body(1);
    c.BeginPath();
    c.Circle(tip.x, tip.y, h * 0.1f);
    c.Fill(Paint::Solid(dark));
    // Tongue, head, eyes.
    c.BeginPath();
    // The tongue starts inside the head, which is painted afterwards and hides its root. The
    // second MoveTo returns to the fork so that both prongs spring from one point.
    c.MoveTo(x0 - headR * 0.8f, h / 2);
    c.LineTo(x0 - headR * 1.15f, h / 2);
    c.LineTo(x0 - headR * 1.3f, h / 2 - headR * 0.25f);
    c.MoveTo(x0 - headR * 1.15f, h / 2);
    c.LineTo(x0 - headR * 1.3f, h / 2 + headR * 0.25f);
    c.Stroke(Paint::Solid(Hex(0xE8364A)), std::max(1.0f, h * 0.05f));
    c.BeginPath();
    c.Ellipse(x0, h / 2, headR * 1.05f, headR);
    c.Fill(Paint::Radial({x0 - headR * 0.3f, h / 2 - headR * 0.3f}, headR * 0.1f, {x0, h / 2}, headR * 1.1f,
                         {{0, Lighter(skin, 0.3f)}, {1, skin}}));
    c.Stroke(Paint::Solid(dark), std::max(1.0f, h * 0.05f));
    for (int side = -1; side <= 1; side += 2) {
        float ex = x0 - headR * 0.25f, ey = h / 2 + side * headR * 0.45f;
        c.BeginPath();
        c.Circle(ex, ey, headR * 0.3f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
        c.BeginPath();
        // The pupil sits a little left of the eye's centre, towards the snout, so the snake looks
        // where it is heading.
        c.Circle(ex - headR * 0.1f, ey, headR * 0.15f);
        c.Fill(Paint::Solid(Hex(0x1B1530)));
    }
}

// A wooden ladder along x, foot at the left end, top at the right.
void Ladder(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    Color wood = Hex(0xC98A4B), dark = Hex(0x7A4A1E);
    float rail = h * 0.16f;
    // About one rung per 0.75 of the height, cut to a whole number and at least two. A 400 by 100
    // ladder gets 5 (400 / 75 = 5.33), centred in slots of 80 at 40, 120, 200, 280 and 360.
    int rungs = std::max(2, static_cast<int>(w / (h * 0.75f)));
    for (int i = 0; i < rungs; ++i) {
        float x = w * (i + 0.5f) / rungs;
        c.BeginPath();
        c.RoundedRect(x - rail * 0.4f, rail * 0.5f, rail * 0.8f, h - rail, rail * 0.3f);
        c.Fill(Paint::Solid(Lighter(wood, 0.15f)));
        c.Stroke(Paint::Solid(dark), std::max(1.0f, rail * 0.15f));
    }
    // The rails come after the rungs, to cover the rung ends, which reach halfway into them.
    for (int side = 0; side < 2; ++side) {
        float y = side == 0 ? 0 : h - rail;
        c.BeginPath();
        c.RoundedRect(0, y, w, rail, rail / 2);
        c.Fill(Vertical(y, y + rail, Lighter(wood, 0.3f), wood));
        c.Stroke(Paint::Solid(dark), std::max(1.0f, rail * 0.15f));
    }
}

void Home(VectorCanvas& c, bool twist) {
    float w = Width(c), h = Height(c);
    if (!twist) {
        PaintFinishPlate(c);
        return;
    }
    float r = std::min(w, h) * 0.3f;
    // The shadow has the plate's size but sits 0.04 h lower, so it shows beneath the bottom edge.
    SoftShadow(c, w * 0.04f, h * 0.1f, w * 0.92f, h * 0.84f, r, std::min(w, h) * 0.08f, Color(0, 0, 0, 0.35f));
    c.BeginPath();
    c.RoundedRect(w * 0.04f, h * 0.06f, w * 0.92f, h * 0.84f, r);
    c.Fill(Vertical(0, h, Hex(0xC9A3FF), Hex(0x7B4FD6)));
    c.Stroke(Paint::Solid(Hex(0x4B2A86)), std::max(2.0f, h * 0.05f));
    for (int side = 0; side < 2; ++side) {
        c.BeginPath();
        StarPath(c, side == 0 ? w * 0.16f : w * 0.84f, h * 0.48f, h * 0.22f, h * 0.09f, 5);
        c.Fill(Paint::Solid(Hex(0xFFD54F)));
        c.Stroke(Paint::Solid(Hex(0x4B2A86)), std::max(1.0f, h * 0.02f));
    }
}

// Dots leading to an arrowhead at the right end.
void Jump(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    Color colour = Hex(0x8E44E0);
    float head = std::min(h * 1.2f, w * 0.3f);
    // Dots stop before the base of the arrowhead. In a 300 by 20 box the head is 24 long, and the
    // dots run from 10 in steps of 18 to 262, short of the base at 276.
    for (float x = h * 0.5f; x < w - head; x += h * 0.9f) {
        c.BeginPath();
        c.Circle(x, h / 2, h * 0.22f);
        c.Fill(Paint::Solid(colour));
    }
    c.BeginPath();
    c.MoveTo(w - head, 0);
    c.LineTo(w, h / 2);
    c.LineTo(w - head, h);
    c.ClosePath();
    c.Fill(Paint::Solid(colour));
}

// A U-turn: a token at 100 with steps left walks back.
void TurnBack(VectorCanvas& c) {
    FitDesign(c, 100, 100);
    Color colour = Hex(0x8E44E0);
    c.BeginPath();
    c.MoveTo(30, 82);
    c.LineTo(30, 42);
    // The half circle starts where the left leg ends, at (30, 42), passes over the top and comes
    // down at (70, 42), where the right leg takes over.
    c.Arc(50, 42, 20, Pi, 2 * Pi);
    c.LineTo(70, 66);
    // Both strokes follow the same path: the wide white one first, then the colour, which leaves a
    // white edge of 4.5 on each side.
    c.Stroke(Paint::Solid(Color(1, 1, 1, 0.9f)), 20);
    c.Stroke(Paint::Solid(colour), 11);
    c.BeginPath();
    c.MoveTo(56, 62);
    c.LineTo(84, 62);
    c.LineTo(70, 86);
    c.ClosePath();
    c.Fill(Paint::Solid(colour));
}

}  // namespace

void AddTutorialArt(GameArt& a) {
    a.Add("tutorial/board-base", [](VectorCanvas& c) { PaintBoardPicture(c, 10.3f, false); });
    a.Add("tutorial/grid-line", [](VectorCanvas& c) { Bar(c, Hex(0x3A2266, 0.7f)); });
    a.Add("tutorial/arrow-right", [](VectorCanvas& c) { Arrow(c, 0); });
    a.Add("tutorial/arrow-left", [](VectorCanvas& c) { Arrow(c, 1); });
    a.Add("tutorial/arrow-up", [](VectorCanvas& c) { Arrow(c, 2); });
    a.Add("tutorial/start", [](VectorCanvas& c) { PaintStartPlate(c); });
    // White lets the tint decide the colour here; the square's ring below carries its own red.
    a.Add("tutorial/mark-prime", [](VectorCanvas& c) { Ring(c, Color(1, 1, 1, 1)); });
    a.Add("tutorial/mark-square", [](VectorCanvas& c) { Ring(c, Hex(0xE8453C)); });
    a.Add("tutorial/snake", Snake);
    a.Add("tutorial/ladder", Ladder);
    a.Add("tutorial/home-normal", [](VectorCanvas& c) { Home(c, false); });
    a.Add("tutorial/home-twist", [](VectorCanvas& c) { Home(c, true); });
    a.Add("tutorial/jump", Jump);
    a.Add("tutorial/turn-back", TurnBack);
}
