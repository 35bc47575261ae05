/*
 * Paints the interface's flat pictures, such as cards, buttons, pills, rings and tickets, out of
 * vector shapes, and registers each painter under a "ui/" name. Apart from the hand, which uses a
 * fixed 100 by 100 design space, the painters take their measures from the canvas width and
 * height, so the same code serves different sizes. Later fills cover earlier ones, so the order of
 * shapes within a painter is the stacking of the picture: shadow, body, then gloss or marks. No
 * state is kept between painters.
 */
#include <algorithm>
#include <cmath>

#include "scenes/art/ArtAreas.h"
#include "scenes/art/ArtKit.h"
#include "scenes/art/GameArt.h"

using namespace art;

namespace {

// Registered under three names. The picture has no hue or transparency of its own, so any tint or
// dimming must come from where it is drawn.
void PaintWhite(VectorCanvas& c) {
    c.BeginPath();
    c.Rect(0, 0, Width(c), Height(c));
    c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
}

// A card: a soft shadow, a warm rim and a cream face with a faint top light.
void PaintPanel(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    // Margin and corner scale with the shorter side: 400 by 300 gives m = 7.5 and r = 24. The
    // corner stops growing at 48, reached when that side is 600.
    float m = std::min(w, h) * 0.025f;
    float r = std::min(48.0f, std::min(w, h) * 0.08f);
    // Same size as the card but 0.6 m lower, so it shows below the card's bottom edge.
    SoftShadow(c, m, m * 1.6f, w - 2 * m, h - 2.4f * m, r, m * 1.2f, Color(0, 0, 0, 0.35f));
    c.BeginPath();
    c.RoundedRect(m, m, w - 2 * m, h - 2.4f * m, r);
    c.Fill(Vertical(m, h, Hex(0xFFB84D), Hex(0xE07B1A)));
    // The floor of 6 keeps the rim visible on small cards; it applies while the shorter side is
    // under about 273.
    float rim = std::max(6.0f, std::min(w, h) * 0.022f);
    c.BeginPath();
    // Taking the rim off the radius keeps the inner corners concentric with the outer ones. The
    // floor of 4 stops the radius reaching zero or below.
    c.RoundedRect(m + rim, m + rim, w - 2 * m - 2 * rim, h - 2.4f * m - 2 * rim, std::max(4.0f, r - rim));
    c.Fill(Vertical(m, h, Hex(0xFFFDF5), Hex(0xFFF0D2)));
    c.BeginPath();
    c.RoundedRect(m + rim * 2, m + rim * 2, w - 2 * m - 4 * rim, std::min(h * 0.18f, 140.0f), std::max(4.0f, r - 2 * rim));
    // The gradient must end where the strip ends, so its height expression has to match the one
    // above. Reaching alpha 0 there hides the strip's lower edge.
    c.Fill(Vertical(m + rim * 2, m + rim * 2 + std::min(h * 0.18f, 140.0f), Color(1, 1, 1, 0.8f), Color(1, 1, 1, 0)));
}

// The radius is 0.42 h on wide buttons, nearly a full pill, and 0.3 w once the width drops below
// 1.4 h. A 200 by 80 button gets 33.6.
void PaintButton(VectorCanvas& c, Color base) {
    float w = Width(c), h = Height(c);
    float r = std::min(h * 0.42f, w * 0.3f);
    SoftShadow(c, w * 0.02f, h * 0.1f, w * 0.96f, h * 0.86f, r, h * 0.08f, Color(0, 0, 0, 0.3f));
    GlossyRoundRect(c, w * 0.02f, h * 0.04f, w * 0.96f, h * 0.9f, r, base);
}

void PaintRoundButton(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    float r = std::min(w, h) * 0.45f;
    // The centre sits above the middle to leave room for the two lower discs. On a 100 by 100
    // canvas r is 45 and the shadow ends at 47 + 4.5 + 45 = 96.5.
    float cx = w / 2, cy = h * 0.47f;
    c.BeginPath();
    c.Circle(cx, cy + r * 0.1f, r);
    c.Fill(Paint::Solid(Color(0, 0, 0, 0.25f)));
    c.BeginPath();
    c.Circle(cx, cy + r * 0.06f, r);
    c.Fill(Paint::Solid(Hex(0x2A7AB8)));
    c.BeginPath();
    c.Circle(cx, cy, r);
    c.Fill(Paint::Radial({cx - r * 0.3f, cy - r * 0.4f}, r * 0.1f, {cx, cy}, r,
                         {{0, Hex(0xD4F3FF)}, {0.55f, Hex(0x7FCDF5)}, {1, Hex(0x3A9AD9)}}));
    c.Stroke(Paint::Solid(Color(1, 1, 1, 0.9f)), std::max(2.0f, r * 0.07f));
    c.BeginPath();
    c.Ellipse(cx, cy - r * 0.45f, r * 0.6f, r * 0.3f);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.3f)));
}

// The pop-up: a bright banner with a gold rim and sparkles, for dark text.
void PaintPopup(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    // Margin, corner, rim and sparkles all come from the height, so a wider banner only gains
    // empty middle.
    float m = h * 0.06f, r = h * 0.3f;
    SoftShadow(c, m, m * 1.5f, w - 2 * m, h - 2.2f * m, r, m, Color(0.2f, 0, 0.3f, 0.4f));
    c.BeginPath();
    c.RoundedRect(m, m, w - 2 * m, h - 2.2f * m, r);
    c.Fill(Vertical(m, h, Hex(0xFFE15A), Hex(0xFF9A1F)));
    float rim = h * 0.05f;
    c.BeginPath();
    c.RoundedRect(m + rim, m + rim, w - 2 * m - 2 * rim, h - 2.2f * m - 2 * rim, r - rim);
    c.Fill(Vertical(m, h, Hex(0xFFFFF4), Hex(0xFFF1C2)));
    c.Stroke(Paint::Solid(Hex(0xB5338A, 0.5f)), std::max(1.5f, h * 0.012f));
    // Sparkles are placed from the side edges, which keeps them in the end caps and clear of the
    // text. With h = 100 this one is at x = 22.5, whatever the width.
    Sparkle(c, m + r * 0.55f, h * 0.32f, h * 0.1f, Hex(0xFFC930));
    Sparkle(c, m + r * 0.8f, h * 0.66f, h * 0.06f, Hex(0xB5338A, 0.7f));
    Sparkle(c, w - m - r * 0.55f, h * 0.34f, h * 0.08f, Hex(0xB5338A, 0.7f));
    Sparkle(c, w - m - r * 0.75f, h * 0.66f, h * 0.1f, Hex(0xFFC930));
}

// The notice strip under the board: a dark glassy pill with a gold edge.
void PaintNotifier(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    // Half the height as radius gives semicircular ends. The inset of 2 holds the outer half of
    // the edge stroke up to a height of 100, where the stroke is 4 wide.
    c.RoundedRect(2, 2, w - 4, h - 4, (h - 4) / 2);
    c.Fill(Vertical(0, h, Hex(0x5B2C91, 0.92f), Hex(0x2E1656, 0.92f)));
    c.Stroke(Paint::Solid(Hex(0xFFC930)), std::max(2.0f, h * 0.04f));
    c.BeginPath();
    c.RoundedRect(h * 0.3f, h * 0.12f, w - h * 0.6f, h * 0.3f, h * 0.15f);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.12f)));
}

// A HUD entry: a light card the turn colour tints.
void PaintPlayerPanel(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    float r = std::min(w, h) * 0.16f;
    SoftShadow(c, w * 0.04f, h * 0.05f, w * 0.92f, h * 0.9f, r, w * 0.04f, Color(0, 0, 0, 0.3f));
    c.BeginPath();
    c.RoundedRect(w * 0.04f, h * 0.03f, w * 0.92f, h * 0.92f, r);
    // White to a near-neutral grey, so a tint decides the hue and the shading still shows. A
    // strongly coloured stop here would mix with the tint.
    c.Fill(Vertical(0, h, Color(1, 1, 1, 1), Color(0.82f, 0.82f, 0.85f, 1)));
    c.Stroke(Paint::Solid(Color(1, 1, 1, 1)), std::max(2.0f, w * 0.02f));
    c.BeginPath();
    c.RoundedRect(w * 0.1f, h * 0.06f, w * 0.8f, h * 0.22f, r * 0.6f);
    c.Fill(Vertical(h * 0.06f, h * 0.28f, Color(1, 1, 1, 0.7f), Color(1, 1, 1, 0)));
    c.BeginPath();
    c.RoundedRect(w * 0.14f, h * 0.72f, w * 0.72f, h * 0.2f, h * 0.1f);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.55f)));
}

void PaintBackdrop(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.Rect(0, 0, w, h);
    c.Fill(Paint::Radial({w / 2, h * 0.4f}, h * 0.05f, {w / 2, h * 0.45f}, h * 0.75f,
                         {{0, Hex(0x2E6FA8)}, {1, Hex(0x0E2440)}}));
    for (int i = 0; i < 40; ++i) {
        // Fixed fractions of the canvas, wrapped by fmod, scatter the dots without a random
        // source, so the picture is the same on each run. With w = 1000, i = 2 gives 1273, which
        // wraps to 273.
        float x = std::fmod(i * 0.618f * w + 37, w), y = std::fmod(i * 0.377f * h + 91, h);
        c.BeginPath();
        // i % 3 drives both size and alpha, so the larger dots are also the brighter: radii 2, 4
        // and 6 at h = 1000, with alpha 0.15, 0.25 and 0.35.
        c.Circle(x, y, std::max(1.0f, h * (0.002f + 0.002f * (i % 3))));
        c.Fill(Paint::Solid(Color(1, 1, 1, 0.15f + 0.1f * (i % 3))));
    }
}

void PaintRibbon(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    // Both ends are cut inwards by this much, so the width must exceed 0.7 h or the two notches
    // would cross. At 400 by 100 the tips are at x = 35 and x = 365.
    float notch = h * 0.35f;
    c.BeginPath();
    c.MoveTo(0, h * 0.1f);
    c.LineTo(w, h * 0.1f);
    c.LineTo(w - notch, h * 0.5f);
    c.LineTo(w, h * 0.9f);
    c.LineTo(0, h * 0.9f);
    c.LineTo(notch, h * 0.5f);
    c.ClosePath();
    c.Fill(Vertical(0, h, Hex(0xF0544F), Hex(0xB8282A)));
    c.Stroke(Paint::Solid(Hex(0x7A1518, 0.6f)), std::max(1.0f, h * 0.04f));
}

void PaintInputField(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    float r = h * 0.28f;
    SoftShadow(c, w * 0.01f, h * 0.08f, w * 0.98f, h * 0.86f, r, h * 0.06f, Color(0, 0, 0, 0.25f));
    c.BeginPath();
    c.RoundedRect(w * 0.01f, h * 0.05f, w * 0.98f, h * 0.86f, r);
    c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
    c.Stroke(Paint::Solid(Hex(0x2B2440, 0.8f)), std::max(2.0f, h * 0.03f));
    c.BeginPath();
    // A faint dark fade under the top edge makes the field look sunk, where the raised parts use a
    // white gloss instead.
    c.RoundedRect(w * 0.03f, h * 0.1f, w * 0.94f, h * 0.16f, h * 0.08f);
    c.Fill(Vertical(h * 0.1f, h * 0.26f, Color(0, 0, 0, 0.08f), Color(0, 0, 0, 0)));
}

// Both states share shadow and outline shape, so switching between them does not shift the card.
// Only the colours change and the tick badge is added.
void PaintChoice(VectorCanvas& c, bool selected) {
    float w = Width(c), h = Height(c);
    float r = h * 0.3f;
    SoftShadow(c, w * 0.02f, h * 0.08f, w * 0.96f, h * 0.86f, r, h * 0.06f, Color(0, 0, 0, 0.25f));
    c.BeginPath();
    c.RoundedRect(w * 0.02f, h * 0.04f, w * 0.96f, h * 0.86f, r);
    if (selected)
        c.Fill(Vertical(0, h, Hex(0xFFE27A), Hex(0xFFB21F)));
    else
        c.Fill(Vertical(0, h, Color(1, 1, 1, 1), Hex(0xEDEAF2)));
    c.Stroke(Paint::Solid(Hex(0x2B2440, selected ? 0.9f : 0.6f)), std::max(2.0f, h * 0.035f));
    if (!selected) return;
    // The badge hangs from the top right corner, sized by height. At 400 by 100 it is centred at
    // (366, 26) with radius 20, inside the card's edges at x = 392 and y = 4.
    float cx = w * 0.98f - h * 0.26f, cy = h * 0.26f, rr = h * 0.2f;
    c.BeginPath();
    c.Circle(cx, cy, rr);
    c.Fill(Paint::Solid(Hex(0x2E9E46)));
    c.Stroke(Paint::Solid(Color(1, 1, 1, 1)), std::max(1.5f, rr * 0.15f));
    c.BeginPath();
    // The tick is an open path, so it is stroked and never closed; closing it would draw a
    // triangle.
    c.MoveTo(cx - rr * 0.5f, cy);
    c.LineTo(cx - rr * 0.1f, cy + rr * 0.4f);
    c.LineTo(cx + rr * 0.55f, cy - rr * 0.4f);
    c.Stroke(Paint::Solid(Color(1, 1, 1, 1)), std::max(1.5f, rr * 0.25f));
}

void PaintNotice(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    SoftShadow(c, w * 0.01f, h * 0.08f, w * 0.98f, h * 0.84f, h * 0.42f, h * 0.06f, Color(0, 0, 0, 0.25f));
    c.BeginPath();
    // The radius is half the body's height of 0.84 h, which makes the ends round.
    c.RoundedRect(w * 0.01f, h * 0.05f, w * 0.98f, h * 0.84f, h * 0.42f);
    c.Fill(Paint::Solid(Hex(0xFFF8E8)));
    c.Stroke(Paint::Solid(Hex(0xFFB21F)), std::max(3.0f, h * 0.05f));
}

// A thick ring drawn whole; a radial fill shows part of it.
void PaintRing(VectorCanvas& c, bool timer) {
    float w = Width(c), h = Height(c);
    // Half the stroke lies outside r, so the outer edge is at 0.42 + 0.065 = 0.485 of the shorter
    // side and the ring stays inside the canvas.
    float r = std::min(w, h) * 0.42f, cx = w / 2, cy = h / 2, thick = std::min(w, h) * 0.13f;
    c.BeginPath();
    c.Circle(cx, cy, r);
    if (timer)
        c.Stroke(Paint::Linear({0, cy - r}, {0, cy + r}, {{0, Hex(0x6EE07A)}, {1, Hex(0x2E9E46)}}), thick);
    else
        c.Stroke(Paint::Linear({0, cy - r}, {0, cy + r}, {{0, Color(1, 1, 1, 1)}, {1, Color(0.82f, 0.82f, 0.85f, 1)}}),
                 thick);
    c.BeginPath();
    // The highlight is raised 0.15 of the thickness and reaches 0.125 to each side of its line, so
    // it remains within the band's half thickness.
    c.Circle(cx, cy - thick * 0.15f, r);
    c.Stroke(Paint::Solid(Color(1, 1, 1, 0.35f)), thick * 0.25f);
}

// A ticket stub: orange, notched on both sides, with a dashed tear line.
void PaintTicket(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    float top = h * 0.1f, bottom = h * 0.9f, mid = h / 2;
    // n is the radius of the side bites, r the corner size, and k the usual factor for
    // approximating a quarter circle with a cubic curve. With h = 100 a bite runs from y = 34 to
    // 66 and is 16 deep.
    float n = h * 0.16f, r = h * 0.1f, k = 0.55f;
    c.BeginPath();
    c.MoveTo(r, top);
    c.LineTo(w - r, top);
    c.QuadTo(w, top, w, top + r);
    c.LineTo(w, mid - n);
    // A bite out of each side, where a ticket is torn from its roll.
    c.CurveTo(w - n * k, mid - n, w - n, mid - n * k, w - n, mid);
    c.CurveTo(w - n, mid + n * k, w - n * k, mid + n, w, mid + n);
    c.LineTo(w, bottom - r);
    c.QuadTo(w, bottom, w - r, bottom);
    c.LineTo(r, bottom);
    c.QuadTo(0, bottom, 0, bottom - r);
    c.LineTo(0, mid + n);
    // The outline runs clockwise, so this side is traced upwards and its two quarter arcs come in
    // the reverse order of the right side's.
    c.CurveTo(n * k, mid + n, n, mid + n * k, n, mid);
    c.CurveTo(n, mid - n * k, n * k, mid - n, 0, mid - n);
    c.LineTo(0, top + r);
    c.QuadTo(0, top, r, top);
    c.ClosePath();
    c.Fill(Vertical(0, h, Hex(0xFFC24D), Hex(0xF07F12)));
    c.Stroke(Paint::Solid(Hex(0xA04F08, 0.8f)), std::max(1.0f, h * 0.04f));
    c.BeginPath();
    // Dashes start at 0.20, 0.34, 0.48, 0.62 and 0.76 h, so the last ends at 0.83 h, above the
    // bottom edge at 0.9 h. They share one path and one stroke.
    for (float y = h * 0.2f; y < h * 0.82f; y += h * 0.14f) {
        c.MoveTo(w * 0.3f, y);
        c.LineTo(w * 0.3f, y + h * 0.07f);
    }
    c.Stroke(Paint::Solid(Color(1, 1, 1, 0.8f)), std::max(1.0f, w * 0.03f));
    Sparkle(c, w * 0.64f, h * 0.5f, h * 0.22f, Color(1, 1, 1, 0.9f));
}

void PaintTicketCounter(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.RoundedRect(2, 2, w - 4, h - 4, (h - 4) / 2);
    c.Fill(Vertical(0, h, Color(1, 1, 1, 0.95f), Hex(0xFFF0D2, 0.95f)));
    // The edge repeats the lower orange of PaintTicket, so the two should change together to keep
    // matching.
    c.Stroke(Paint::Solid(Hex(0xF07F12)), std::max(2.0f, h * 0.05f));
}

void PaintLowTickets(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.RoundedRect(2, 2, w - 4, h - 4, (h - 4) / 2);
    c.Fill(Vertical(0, h, Hex(0xF0544F), Hex(0xB8282A)));
    c.Stroke(Paint::Solid(Hex(0x7A1518)), std::max(2.0f, h * 0.05f));
    // A small exclamation mark at the left end.
    float cx = h * 0.55f;
    c.BeginPath();
    c.Circle(cx, h / 2, h * 0.3f);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.95f)));
    c.BeginPath();
    // Bar and dot share one path and fill. The bar ends at 0.55 h and the dot starts at 0.605 h,
    // which leaves the gap between them.
    c.RoundedRect(cx - h * 0.05f, h * 0.3f, h * 0.1f, h * 0.25f, h * 0.05f);
    c.Circle(cx, h * 0.66f, h * 0.055f);
    c.Fill(Paint::Solid(Hex(0xB8282A)));
}

// A cartoon hand, index finger pointing left.
void PaintHand(VectorCanvas& c) {
    FitDesign(c, 100, 100);
    Color skin = Hex(0xFFD9B8), line = Hex(0x8A4B2A);
    c.BeginPath();
    // The outline starts at the fingertip and runs clockwise: along the finger, over the knuckles,
    // down the wrist and back past the folded fingers.
    c.MoveTo(8, 40);
    c.CurveTo(8, 33, 14, 31, 20, 31);
    c.LineTo(52, 31);
    c.CurveTo(56, 22, 68, 20, 74, 26);
    c.CurveTo(84, 26, 92, 34, 92, 46);
    c.LineTo(92, 66);
    c.CurveTo(92, 78, 82, 84, 70, 84);
    c.LineTo(56, 84);
    c.CurveTo(48, 84, 46, 78, 48, 74);
    c.CurveTo(42, 74, 40, 66, 44, 63);
    c.CurveTo(38, 61, 38, 53, 44, 50);
    c.LineTo(20, 50);
    c.CurveTo(13, 50, 8, 46, 8, 40);
    c.ClosePath();
    c.Fill(Vertical(20, 84, Lighter(skin, 0.3f), skin));
    c.Stroke(Paint::Solid(line), 3.5f);
    c.BeginPath();
    // Each crease starts at a point where two folded-finger curves of the outline meet, so moving
    // one of those points means moving its crease too.
    c.MoveTo(48, 74);
    c.LineTo(62, 74);
    c.MoveTo(44, 63);
    c.LineTo(62, 63);
    c.MoveTo(44, 50);
    c.LineTo(62, 50);
    c.Stroke(Paint::Solid(WithAlpha(line, 0.7f)), 2.5f);
    c.BeginPath();
    // The cuff is drawn last to cover the hand's right edge at x = 92.
    c.RoundedRect(84, 40, 14, 34, 5);
    c.Fill(Paint::Solid(Hex(0x4FC3F7)));
    c.Stroke(Paint::Solid(Hex(0x1A78C2)), 2.5f);
}

}  // namespace

void AddPanelArt(GameArt& a) {
    a.Add("ui/shade", PaintWhite);
    a.Add("ui/dim", PaintWhite);
    a.Add("ui/white", PaintWhite);
    a.Add("ui/panel", PaintPanel);
    // The lambdas here fix a painter's extra argument, since a registered painter is called with
    // the canvas alone.
    a.Add("ui/button", [](VectorCanvas& c) { PaintButton(c, Hex(0xFFB527)); });
    a.Add("ui/button-round", PaintRoundButton);
    a.Add("ui/popup", PaintPopup);
    a.Add("ui/notifier", PaintNotifier);
    a.Add("ui/player-panel", PaintPlayerPanel);
    a.Add("ui/backdrop", PaintBackdrop);
    a.Add("ui/ribbon", PaintRibbon);
    a.Add("ui/input-field", PaintInputField);
    a.Add("ui/choice", [](VectorCanvas& c) { PaintChoice(c, false); });
    a.Add("ui/choice-selected", [](VectorCanvas& c) { PaintChoice(c, true); });
    a.Add("ui/notice", PaintNotice);
    a.Add("ui/ring", [](VectorCanvas& c) { PaintRing(c, false); });
    a.Add("ui/timer-ring", [](VectorCanvas& c) { PaintRing(c, true); });
    a.Add("ui/ticket", PaintTicket);
    a.Add("ui/ticket-counter", PaintTicketCounter);
    a.Add("ui/low-tickets", PaintLowTickets);
    a.Add("ui/hand", PaintHand);
}
