/*
 * Draws the pieces of the snakes, the ladders and the mascot, and files each one under a name in
 * GameArt. Nothing is painted at registration: AddCharacterArt hands over the painters, and
 * GameArt::Draw later runs the one whose name is asked for. The painters share no changing state;
 * each reads the width and height of its canvas and places its shapes as fractions of them, so one
 * painter serves different sizes. Within a painter the order of the fills is the stacking order,
 * later shapes covering earlier ones.
 */
#include <algorithm>
#include <cmath>

#include "scenes/art/ArtAreas.h"
#include "scenes/art/ArtKit.h"
#include "scenes/art/GameArt.h"

using namespace art;

// The pieces of the skeletal characters. Skin and wood are tinted by each
// character's own colour, so these are drawn in light greys: white where the
// colour shows brightest, greys for shading and pattern.
namespace {

const Color SkinLight{1, 1, 1, 1};
const Color SkinMid{0.86f, 0.86f, 0.86f, 1};
const Color SkinDark{0.58f, 0.58f, 0.6f, 1};

// A length of snake along x: round at both ends so the pieces of a body melt
// into each other, lit along its back, with diamond markings.
void PaintBody(VectorCanvas& c, bool tail) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    // The tail runs from a point at x = 0 to a cap of radius h / 2 at x = w, the same cap the
    // plain piece has, so the two meet at equal thickness.
    if (tail) {
        c.MoveTo(0, h * 0.5f);
        c.CurveTo(w * 0.35f, h * 0.3f, w * 0.6f, 0, w - h * 0.5f, 0);
        c.Arc(w - h * 0.5f, h * 0.5f, h * 0.5f, -Pi / 2, Pi / 2);
        c.CurveTo(w * 0.6f, h, w * 0.35f, h * 0.7f, 0, h * 0.5f);
        c.ClosePath();
    } else {
        c.RoundedRect(0, 0, w, h, h / 2);
    }
    c.Fill(Vertical3(0, h, SkinMid, SkinLight, SkinDark));
    // Markings down the back.
    float step = h * 0.9f;
    // Diamonds start 0.9 h apart and stop short of the end, which keeps their half-width of 0.22 h
    // inside the round cap. With w = 4 h a body gets four, at 0.45, 1.35, 2.25 and 3.15 h. The
    // tail begins at 0.45 w instead, past its thin point.
    for (float x = tail ? w * 0.45f : h * 0.45f; x < w - h * 0.4f; x += step) {
        c.BeginPath();
        c.MoveTo(x, h * 0.28f);
        c.LineTo(x + h * 0.22f, h * 0.5f);
        c.LineTo(x, h * 0.72f);
        c.LineTo(x - h * 0.22f, h * 0.5f);
        c.ClosePath();
        c.Fill(Paint::Solid(Color(0.45f, 0.45f, 0.5f, 0.45f)));
    }
    // A sheen along the back.
    c.BeginPath();
    // Leaves 0.3 h free at either end; the minimum of 1 keeps the width positive on a piece
    // shorter than 0.6 h.
    c.RoundedRect(h * 0.3f, h * 0.16f, std::max(1.0f, w - h * 0.6f), h * 0.14f, h * 0.07f);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.45f)));
}

// The head seen from above, looking along +x: two big friendly eyes, a
// rounded snout with nostrils, rosy cheeks.
void PaintSnakeHead(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.MoveTo(w * 0.05f, h * 0.5f);
    c.CurveTo(w * 0.05f, h * 0.05f, w * 0.55f, 0, w * 0.8f, h * 0.12f);
    c.CurveTo(w * 1.0f, h * 0.22f, w * 1.0f, h * 0.78f, w * 0.8f, h * 0.88f);
    c.CurveTo(w * 0.55f, h, w * 0.05f, h * 0.95f, w * 0.05f, h * 0.5f);
    c.ClosePath();
    // The inner circle of the gradient sits higher than the outer one, which moves the bright spot
    // off centre, towards the upper edge.
    c.Fill(Paint::Radial({w * 0.55f, h * 0.4f}, h * 0.1f, {w * 0.5f, h * 0.5f}, w * 0.6f,
                         {{0, SkinLight}, {0.7f, SkinMid}, {1, SkinDark}}));
    // Rims scale with the picture but stop thinning at 1, so a small one keeps its outline; here
    // the floor holds up to h of about 33.
    c.Stroke(Paint::Solid(Color(0.35f, 0.35f, 0.4f, 0.7f)), std::max(1.0f, h * 0.03f));
    // One pass per side, mirrored about h / 2: eyes at 0.26 h and 0.74 h, nostrils at 0.4 h and
    // 0.6 h. The pupils shift towards +x, the way the head looks. The glints shift alike on both
    // eyes instead of being mirrored, as under a single light.
    for (int side = -1; side <= 1; side += 2) {
        float ey = h * 0.5f + side * h * 0.24f;
        float ex = w * 0.5f;
        c.BeginPath();
        c.Ellipse(ex, ey, w * 0.13f, h * 0.17f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
        c.Stroke(Paint::Solid(Color(0.2f, 0.2f, 0.25f, 0.8f)), std::max(1.0f, h * 0.025f));
        c.BeginPath();
        c.Ellipse(ex + w * 0.04f, ey, w * 0.065f, h * 0.1f);
        c.Fill(Paint::Solid(Hex(0x1B1530)));
        c.BeginPath();
        c.Circle(ex + w * 0.06f, ey - h * 0.04f, h * 0.03f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
        c.BeginPath();
        c.Circle(w * 0.88f, h * 0.5f + side * h * 0.1f, h * 0.025f);
        c.Fill(Paint::Solid(Color(0.2f, 0.2f, 0.25f, 0.8f)));
    }
}

// The lower jaw: seen when the mouth opens, with two small white fangs.
void PaintJaw(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.RoundedRect(0, h * 0.1f, w, h * 0.8f, h * 0.4f);
    c.Fill(Vertical(0, h, SkinMid, SkinDark));
    c.BeginPath();
    c.RoundedRect(w * 0.1f, h * 0.3f, w * 0.75f, h * 0.4f, h * 0.2f);
    c.Fill(Paint::Solid(Color(0.4f, 0.32f, 0.36f, 1)));
    // The fangs stand at 0.7 w and 0.84 w. Their bases lie on the upper edge of the dark lining at
    // 0.3 h, and the tips reach 0.75 h, just past its lower edge at 0.7 h.
    for (int i = 0; i < 2; ++i) {
        float x = w * (0.7f + 0.14f * i);
        c.BeginPath();
        c.MoveTo(x - h * 0.12f, h * 0.3f);
        c.LineTo(x + h * 0.12f, h * 0.3f);
        c.LineTo(x, h * 0.75f);
        c.ClosePath();
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
    }
}

// One closed outline with the root at x = 0: the shaft narrows slightly up to 0.72 w, then splits
// into tips at both right corners, with the notch between them at 0.8 w. The red is written in
// directly rather than built from the shared greys.
void PaintTongue(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.MoveTo(0, h * 0.38f);
    c.LineTo(w * 0.72f, h * 0.4f);
    c.LineTo(w, 0);
    c.LineTo(w * 0.8f, h * 0.5f);
    c.LineTo(w, h);
    c.LineTo(w * 0.72f, h * 0.6f);
    c.LineTo(0, h * 0.62f);
    c.ClosePath();
    c.Fill(Paint::Solid(Hex(0xE8364A)));
}

// The hint of a hidden snake: a faint glow along its path with dots.
void PaintFigure(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.RoundedRect(h * 0.1f, h * 0.25f, w - h * 0.2f, h * 0.5f, h * 0.25f);
    c.Fill(Paint::Linear({0, 0}, {w, 0}, {{0, Color(0.7f, 0.4f, 1, 0.05f)}, {0.5f, Color(0.7f, 0.4f, 1, 0.3f)},
                                           {1, Color(0.7f, 0.4f, 1, 0.05f)}}));
    float step = h * 0.35f;
    // With w = 3 h this places seven dots, from 0.4 h to 2.5 h; the next, at 2.85 h, would pass
    // the limit of 2.7 h.
    for (float x = h * 0.4f; x < w - h * 0.3f; x += step) {
        c.BeginPath();
        c.Circle(x, h / 2, h * 0.05f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 0.55f)));
    }
}

// A ladder's rail: a long wooden pole with grain.
void PaintRail(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.RoundedRect(0, 0, w, h, h / 2);
    c.Fill(Vertical3(0, h, SkinLight, SkinMid, SkinDark));
    c.Stroke(Paint::Solid(Color(0.3f, 0.25f, 0.2f, 0.55f)), std::max(1.0f, h * 0.08f));
    c.BeginPath();
    // The grain lines are gathered into one path and stroked once after the loop. Each is 1.6 h
    // long with a gap of 1.5 h after it, so w = 10 h gives three, starting at 1, 4.1 and 7.2 h.
    for (float x = h; x < w - h; x += h * 3.1f) {
        c.MoveTo(x, h * 0.45f);
        c.LineTo(x + h * 1.6f, h * 0.52f);
    }
    c.Stroke(Paint::Solid(Color(0.4f, 0.35f, 0.3f, 0.35f)), std::max(1.0f, h * 0.06f));
}

// A rung, across the ladder (long in y).
void PaintRung(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    // Here w is the short side, so the end radius, the shading and the rim width are taken from w,
    // where the rail uses h.
    c.RoundedRect(0, 0, w, h, w / 2);
    c.Fill(Paint::Linear({0, 0}, {w, 0}, {{0, SkinDark}, {0.4f, SkinLight}, {1, SkinMid}}));
    c.Stroke(Paint::Solid(Color(0.3f, 0.25f, 0.2f, 0.55f)), std::max(1.0f, w * 0.1f));
}

void PaintRungGlow(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.Ellipse(w / 2, h / 2, w / 2, h / 2);
    // The gradient is circular and sized by the longer side, so it fades to fully clear only at
    // the ends of that axis; along the shorter one the ellipse sets the edge.
    c.Fill(Paint::Radial({w / 2, h / 2}, std::max(w, h) / 2,
                         {{0, Color(1, 0.95f, 0.55f, 0.95f)}, {0.5f, Color(1, 0.8f, 0.2f, 0.55f)},
                          {1, Color(1, 0.7f, 0.1f, 0)}}));
}

// The mascot, seen from the side: a coil of body it sits on.
void PaintCoil(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    // Rings go from the bottom up, each narrower and painted over the one below. Their centres are
    // 0.22 h apart while each is 0.52 h tall, so they overlap and no gap shows.
    for (int i = 0; i < 3; ++i) {
        float y = h * (0.72f - 0.22f * i);
        float rx = w * (0.5f - 0.08f * i), ry = h * 0.26f;
        c.BeginPath();
        c.Ellipse(w / 2, y, rx, ry);
        c.Fill(Vertical3(y - ry, y + ry, SkinMid, SkinLight, SkinDark));
        c.Stroke(Paint::Solid(Color(0.35f, 0.35f, 0.4f, 0.6f)), std::max(1.0f, h * 0.02f));
        // Five spots spread to 0.7 rx on either side. Sitting a little under the ring's centre
        // line keeps them mostly clear of the ring above: the lowest row is at about 0.77 h, and
        // the middle ring ends at 0.76 h.
        for (int k = -2; k <= 2; ++k) {
            c.BeginPath();
            c.Circle(w / 2 + k * rx * 0.35f, y + ry * 0.2f, ry * 0.12f);
            c.Fill(Paint::Solid(Color(0.45f, 0.45f, 0.5f, 0.35f)));
        }
    }
}

// The mascot's head in profile, looking along +x, with a wide smile.
void PaintMascotHead(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    // Eyes and jaw are pictures of their own, so only the outline, smile, cheek and a single
    // nostril belong here.
    c.BeginPath();
    c.MoveTo(w * 0.04f, h * 0.6f);
    c.CurveTo(w * 0.02f, h * 0.1f, w * 0.5f, 0, w * 0.78f, h * 0.14f);
    c.CurveTo(w * 1.0f, h * 0.26f, w * 1.0f, h * 0.62f, w * 0.86f, h * 0.72f);
    c.CurveTo(w * 0.6f, h * 0.92f, w * 0.1f, h * 0.98f, w * 0.04f, h * 0.6f);
    c.ClosePath();
    c.Fill(Paint::Radial({w * 0.45f, h * 0.3f}, h * 0.05f, {w * 0.5f, h * 0.5f}, w * 0.62f,
                         {{0, SkinLight}, {0.75f, SkinMid}, {1, SkinDark}}));
    c.Stroke(Paint::Solid(Color(0.3f, 0.3f, 0.35f, 0.8f)), std::max(1.0f, h * 0.025f));
    c.BeginPath();
    c.MoveTo(w * 0.5f, h * 0.66f);
    c.QuadTo(w * 0.72f, h * 0.8f, w * 0.92f, h * 0.6f);
    c.Stroke(Paint::Solid(Color(0.25f, 0.2f, 0.25f, 0.9f)), std::max(1.5f, h * 0.035f));
    c.BeginPath();
    c.Ellipse(w * 0.55f, h * 0.58f, w * 0.07f, h * 0.05f);
    c.Fill(Paint::Solid(Color(1, 0.6f, 0.65f, 0.7f)));
    c.BeginPath();
    c.Circle(w * 0.93f, h * 0.4f, h * 0.025f);
    c.Fill(Paint::Solid(Color(0.25f, 0.2f, 0.25f, 0.9f)));
}

// The whites are centred at 0.27 w and 0.73 w, leaving a gap of 0.02 w between them. Both pupils
// and glints shift towards +x, matching the profile's gaze.
void PaintMascotEyes(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    for (int i = 0; i < 2; ++i) {
        float cx = w * (0.27f + 0.46f * i), cy = h * 0.5f;
        c.BeginPath();
        c.Ellipse(cx, cy, w * 0.22f, h * 0.46f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
        c.Stroke(Paint::Solid(Color(0.2f, 0.2f, 0.25f, 0.9f)), std::max(1.0f, h * 0.05f));
        c.BeginPath();
        c.Ellipse(cx + w * 0.06f, cy + h * 0.05f, w * 0.1f, h * 0.25f);
        c.Fill(Paint::Solid(Hex(0x1B1530)));
        c.BeginPath();
        c.Circle(cx + w * 0.09f, cy - h * 0.08f, h * 0.08f);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
    }
}

// Uses the same centres as PaintMascotEyes with slightly larger ellipses, so on a canvas of equal
// size and place the lids cover the whites. Move the centres in both painters together.
void PaintMascotEyelid(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    for (int i = 0; i < 2; ++i) {
        float cx = w * (0.27f + 0.46f * i), cy = h * 0.5f;
        c.BeginPath();
        c.Ellipse(cx, cy, w * 0.23f, h * 0.48f);
        c.Fill(Vertical(0, h, SkinLight, SkinMid));
        c.BeginPath();
        c.MoveTo(cx - w * 0.2f, cy + h * 0.05f);
        // The control point lies below both ends, so the closed-eye line sags, to 0.675 h at its
        // middle.
        c.QuadTo(cx, cy + h * 0.3f, cx + w * 0.2f, cy + h * 0.05f);
        c.Stroke(Paint::Solid(Color(0.2f, 0.2f, 0.25f, 0.9f)), std::max(1.0f, h * 0.06f));
    }
}

// The upper edge is straight and the chin rounds off towards +x; unlike PaintJaw there is no
// lining and no fangs.
void PaintMascotJaw(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.MoveTo(0, h * 0.2f);
    c.LineTo(w * 0.9f, h * 0.2f);
    c.QuadTo(w, h * 0.5f, w * 0.85f, h * 0.85f);
    c.QuadTo(w * 0.4f, h, 0, h * 0.7f);
    c.ClosePath();
    c.Fill(Vertical(0, h, SkinMid, SkinDark));
    c.Stroke(Paint::Solid(Color(0.3f, 0.3f, 0.35f, 0.7f)), std::max(1.0f, h * 0.05f));
}

// Points the other way from the snake's tail: the broad end is at x = 0 and the tip at x = w.
void PaintMascotTail(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.MoveTo(0, h * 0.1f);
    c.QuadTo(w * 0.6f, h * 0.2f, w, h * 0.5f);
    c.QuadTo(w * 0.6f, h * 0.8f, 0, h * 0.9f);
    c.ClosePath();
    c.Fill(Vertical3(0, h, SkinMid, SkinLight, SkinDark));
    c.BeginPath();
    // The knob is painted last, over the tip. It stays within the canvas as long as w is at least
    // 2 h.
    c.Circle(w * 0.92f, h * 0.5f, h * 0.16f);
    c.Fill(Paint::Solid(Color(0.65f, 0.65f, 0.7f, 1)));
}

}  // namespace

// These strings are the keys Draw looks up, so renaming one means changing its users too.
// PaintBody takes a flag that a Painter has no room for, hence the lambdas; the mascot's neck
// reuses the plain body piece.
void AddCharacterArt(GameArt& a) {
    a.Add("snake/body", [](VectorCanvas& c) { PaintBody(c, false); });
    a.Add("snake/tail", [](VectorCanvas& c) { PaintBody(c, true); });
    a.Add("snake/head", PaintSnakeHead);
    a.Add("snake/jaw", PaintJaw);
    a.Add("snake/tongue", PaintTongue);
    a.Add("snake/figure", PaintFigure);
    a.Add("ladder/rail", PaintRail);
    a.Add("ladder/rung", PaintRung);
    a.Add("ladder/rung-glow", PaintRungGlow);
    a.Add("mascot/coil", PaintCoil);
    a.Add("mascot/neck", [](VectorCanvas& c) { PaintBody(c, false); });
    a.Add("mascot/head", PaintMascotHead);
    a.Add("mascot/eyes", PaintMascotEyes);
    a.Add("mascot/eyelid", PaintMascotEyelid);
    a.Add("mascot/jaw", PaintMascotJaw);
    a.Add("mascot/tail", PaintMascotTail);
}
