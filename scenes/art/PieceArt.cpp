/*
 * Paints the player tokens and the die faces in a 100 by 100 design space and registers them as
 * two name families. Each family's handler receives the rest of the requested name, turns it into
 * a colour or a face number, and calls the painter. For a rest it does not know it returns false
 * before drawing anything.
 */
#include <cmath>
#include <string>

#include "scenes/art/ArtAreas.h"
#include "scenes/art/ArtKit.h"
#include "scenes/art/GameArt.h"

using namespace art;

namespace {

// Matches exact lower-case names. On an unknown name out is left untouched, so the result must be
// checked before the colour is used.
bool TokenColour(std::string_view name, Color& out) {
    if (name == "red") out = Hex(0xE53935);
    else if (name == "yellow") out = Hex(0xFFC107);
    else if (name == "blue") out = Hex(0x1E88E5);
    else if (name == "green") out = Hex(0x43A047);
    else return false;
    return true;
}

// A glossy token with a friendly face: a shadow on the board, a shiny ball
// of its colour, a white rim, two eyes and a smile.
void PaintToken(VectorCanvas& c, Color colour) {
    FitDesign(c, 100, 100);
    c.BeginPath();
    c.Ellipse(50, 86, 36, 10);
    c.Fill(Paint::Radial({50, 86}, 36, {{0, Color(0, 0, 0, 0.4f)}, {1, Color(0, 0, 0, 0)}}));
    c.BeginPath();
    // This disc of radius 41 behind the ball of radius 35 leaves a rim 6 wide.
    c.Circle(50, 47, 41);
    c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
    c.Stroke(Paint::Solid(Darker(colour, 0.55f)), 3);
    GlossyBall(c, 50, 47, 35, colour);
    // The face.
    for (int side = -1; side <= 1; side += 2) {
        float ex = 50 + side * 11;
        c.BeginPath();
        c.Ellipse(ex, 46, 6.5f, 8);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
        c.BeginPath();
        // The pupil shift is not multiplied by side, so both eyes look the same way.
        c.Circle(ex + 1, 48, 3.6f);
        c.Fill(Paint::Solid(Hex(0x1B1530)));
        c.BeginPath();
        c.Circle(ex + 2.2f, 46.5f, 1.2f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
    }
    c.BeginPath();
    c.MoveTo(41, 60);
    c.QuadTo(50, 68, 59, 60);
    c.Stroke(Paint::Solid(Darker(colour, 0.65f)), 3);
    for (int side = -1; side <= 1; side += 2) {
        c.BeginPath();
        c.Ellipse(50 + side * 21, 58, 5, 3);
        c.Fill(Paint::Solid(Color(1, 0.55f, 0.6f, 0.55f)));
    }
}

// A white die seen from the front with 1 to 6 navy pips (0: no pips).
void PaintDie(VectorCanvas& c, int face) {
    FitDesign(c, 100, 100);
    SoftShadow(c, 8, 10, 84, 84, 18, 8, Color(0, 0, 0, 0.35f));
    c.BeginPath();
    c.RoundedRect(6, 6, 88, 88, 18);
    c.Fill(Paint::Solid(Hex(0xC9CCD8)));
    c.BeginPath();
    // The face ends at y = 88 and the darker slab below it at 94, so 6 units show as the die's
    // thickness.
    c.RoundedRect(6, 4, 88, 84, 18);
    c.Fill(Paint::Radial({38, 30}, 4, {50, 46}, 70, {{0, Color(1, 1, 1, 1)}, {0.7f, Hex(0xF4F5FA)}, {1, Hex(0xDCDFEA)}}));
    c.Stroke(Paint::Solid(Hex(0x9CA1B8)), 2);
    c.BeginPath();
    c.RoundedRect(14, 10, 72, 22, 10);
    c.Fill(Vertical(10, 32, Color(1, 1, 1, 0.8f), Color(1, 1, 1, 0)));
    static const float spots[7][2] = {{50, 46}, {28, 24}, {72, 68}, {72, 24}, {28, 68}, {28, 46}, {72, 46}};
    // Row n lists the spots for face n: 3 uses 1, 0, 2, the diagonal through the centre. Unused
    // entries are zero, which is the centre spot, so the loop must stop at face.
    static const int layout[7][6] = {{}, {0}, {1, 2}, {1, 0, 2}, {1, 2, 3, 4}, {1, 2, 3, 4, 0}, {1, 2, 3, 4, 5, 6}};
    // Returning after the body is drawn gives face 0 a blank die, and keeps the table index in
    // range.
    if (face < 1 || face > 6) return;
    for (int i = 0; i < face; ++i) {
        const float* p = spots[layout[face][i]];
        float r = face == 1 ? 11 : 8.5f;
        Color pip = face == 1 ? Hex(0xE53935) : Hex(0x23305C);
        c.BeginPath();
        c.Circle(p[0], p[1], r);
        c.Fill(Paint::Radial({p[0] - r * 0.3f, p[1] - r * 0.3f}, r * 0.1f, {p[0], p[1]}, r,
                             {{0, Lighter(pip, 0.35f)}, {1, pip}}));
        c.BeginPath();
        c.Ellipse(p[0], p[1] + r * 0.55f, r * 0.7f, r * 0.25f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 0.25f)));
    }
}

}  // namespace

void AddPieceArt(GameArt& a) {
    a.AddFamily("token/", [](std::string_view rest, VectorCanvas& c) {
        Color colour;
        if (!TokenColour(rest, colour)) return false;
        PaintToken(c, colour);
        return true;
    });
    a.AddFamily("dice/face", [](std::string_view rest, VectorCanvas& c) {
        if (rest.empty()) {
            PaintDie(c, 0);
            return true;
        }
        // The length test rejects names such as "10", and the range test makes the digit
        // subtraction below yield 1 to 6.
        if (rest.size() != 1 || rest[0] < '1' || rest[0] > '6') return false;
        PaintDie(c, rest[0] - '0');
        return true;
    });
}
