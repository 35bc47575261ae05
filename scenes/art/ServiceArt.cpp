/*
 * Paints four large scenes and a shield icon and registers them under "ads/", "services/" and
 * "ui/" names. The scenes use a 720 by 520 design space, the icon one of 120 by 120, and each
 * painter sets its space with FitDesign before drawing. Shield works in its caller's coordinates,
 * which lets the video card and the icon share it. Shapes are layered back to front, and Save and
 * Restore keep the clip and the rotations local.
 */
#include <algorithm>
#include <cmath>

#include "scenes/art/ArtAreas.h"
#include "scenes/art/ArtKit.h"
#include "scenes/art/GameArt.h"

using namespace art;

// The house ads' artwork and the game-services screens' pictures.
namespace {

void Sunburst(VectorCanvas& c, float cx, float cy, float r, int rays, Color a, Color b) {
    for (int i = 0; i < rays; ++i) {
        // Each wedge covers the first half of its step, so the background shows through the other
        // half. With 24 rays a step is 15 degrees and a wedge 7.5.
        float a0 = 2 * Pi * i / rays, a1 = 2 * Pi * (i + 0.5f) / rays;
        c.BeginPath();
        c.MoveTo(cx, cy);
        c.LineTo(cx + r * std::cos(a0), cy + r * std::sin(a0));
        c.LineTo(cx + r * std::cos(a1), cy + r * std::sin(a1));
        c.ClosePath();
        c.Fill(Paint::Solid(i % 2 ? a : b));
    }
}

// A bright board corner with a grinning snake, a ladder and a die mid-roll,
// on a sunburst: the house interstitial.
void HouseCard(VectorCanvas& c) {
    FitDesign(c, 720, 520);
    c.Save();
    c.BeginPath();
    c.RoundedRect(0, 0, 720, 520, 36);
    // The clip cuts everything up to the matching Restore to the rounded card, including the rays
    // and the board's last row, which overrun it.
    c.Clip();
    c.BeginPath();
    c.Rect(0, 0, 720, 520);
    c.Fill(Paint::Solid(Hex(0xFF9A1F)));
    // The farthest card corner is about 469 from (360, 300), so a radius of 700 carries the rays
    // past every edge.
    Sunburst(c, 360, 300, 700, 24, Hex(0xFFB84D), Hex(0xFFD15C));
    // The board corner.
    const unsigned colours[4] = {0xFF8A80, 0xFFE27A, 0x8EDB9A, 0x8EC5FF};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col) {
            float x = 60 + col * 100, y = 300 + row * 80;
            c.BeginPath();
            c.RoundedRect(x + 4, y + 4, 92, 72, 12);
            // Using row + col gives diagonal bands of colour, so tiles that share a side differ.
            c.Fill(Paint::Solid(Lighter(Hex(colours[(row + col) % 4]), 0.35f)));
            c.Stroke(Paint::Solid(Hex(0x3A2266, 0.5f)), 3);
        }
    // The ladder, leaning over the corner.
    c.Save();
    // Moving before rotating makes the ladder turn about its own origin; the other order would
    // swing its position as well.
    c.Translate(520, 330);
    c.Rotate(-0.5f);
    for (int i = 0; i < 5; ++i) {
        c.BeginPath();
        c.RoundedRect(-40, -150 + i * 60, 80, 14, 7);
        c.Fill(Paint::Solid(Hex(0xDDA56A)));
        c.Stroke(Paint::Solid(Hex(0x7A4A1E)), 3);
    }
    for (int side = -1; side <= 1; side += 2) {
        c.BeginPath();
        // The rails are centred at -46 and 46 and reach in to 36, so they cover the ends of the
        // rungs, which stop at 40. They must be drawn after the rungs.
        c.RoundedRect(side * 46 - 10, -180, 20, 330, 10);
        c.Fill(Paint::Solid(Hex(0xC98A4B)));
        c.Stroke(Paint::Solid(Hex(0x7A4A1E)), 3);
    }
    c.Restore();
    // The grinning snake across the middle.
    c.BeginPath();
    c.MoveTo(80, 360);
    c.CurveTo(160, 220, 260, 440, 340, 300);
    c.CurveTo(380, 230, 300, 170, 360, 140);
    // One path is stroked three times, each narrower: 58 against 44 leaves an outline 7 wide on
    // each side, and the last is the light stripe.
    c.Stroke(Paint::Solid(Hex(0x2E7D32)), 58);
    c.Stroke(Paint::Solid(Hex(0x4CB84A)), 44);
    c.Stroke(Paint::Solid(Hex(0xA5E07A)), 12);
    c.BeginPath();
    // The head is drawn over the body's end at (360, 140) and hides it.
    c.Ellipse(384, 128, 58, 46);
    c.Fill(Paint::Radial({370, 110}, 6, {384, 128}, 60, {{0, Hex(0x8EE07A)}, {1, Hex(0x4CB84A)}}));
    c.Stroke(Paint::Solid(Hex(0x2E7D32)), 6);
    for (int side = -1; side <= 1; side += 2) {
        c.BeginPath();
        c.Circle(392 + side * 22, 110, 15);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
        c.BeginPath();
        c.Circle(398 + side * 22, 112, 7);
        c.Fill(Paint::Solid(Hex(0x1B1530)));
    }
    c.BeginPath();
    c.MoveTo(354, 140);
    c.QuadTo(390, 178, 426, 138);
    // Closing the curve adds the straight upper edge of the grin, so the stroke outlines the whole
    // mouth.
    c.ClosePath();
    c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
    c.Stroke(Paint::Solid(Hex(0x2E7D32)), 5);
    // The die, spinning.
    c.Save();
    c.Translate(600, 110);
    c.Rotate(0.5f);
    c.BeginPath();
    c.RoundedRect(-50, -50, 100, 100, 20);
    c.Fill(Paint::Radial({-18, -20}, 4, {0, 0}, 80, {{0, Color(1, 1, 1, 1)}, {1, Hex(0xDCDFEA)}}));
    c.Stroke(Paint::Solid(Hex(0x9CA1B8)), 4);
    const float pips[3][2] = {{-22, -22}, {0, 0}, {22, 22}};
    for (auto& p : pips) {
        c.BeginPath();
        c.Circle(p[0], p[1], 9);
        c.Fill(Paint::Solid(Hex(0x23305C)));
    }
    c.Restore();
    for (int i = 0; i < 3; ++i) {
        // Each speed line sits 12 further left and 34 lower than the one before.
        c.BeginPath();
        c.MoveTo(520 - i * 12, 60 + i * 34);
        c.LineTo(470 - i * 12, 70 + i * 34);
        c.Stroke(Paint::Solid(Color(1, 1, 1, 0.8f)), 6);
    }
    Sparkle(c, 120, 90, 30, Color(1, 1, 1, 0.9f));
    Sparkle(c, 220, 150, 18, Color(1, 1, 1, 0.8f));
    c.Restore();
    c.BeginPath();
    // Drawn after the clip is lifted. The inset of 3 is half the stroke width, so the frame's
    // outer edge lands exactly on the card's edge.
    c.RoundedRect(3, 3, 714, 514, 34);
    c.Stroke(Paint::Solid(Hex(0xB5338A)), 6);
}

// The reward's shield, about 100 x 110 around (sx, sy): snakes cannot bite.
void Shield(VectorCanvas& c, float sx, float sy) {
    c.BeginPath();
    c.MoveTo(sx, sy - 50);
    c.LineTo(sx + 44, sy - 34);
    c.CurveTo(sx + 44, sy + 10, sx + 26, sy + 40, sx, sy + 56);
    c.CurveTo(sx - 26, sy + 40, sx - 44, sy + 10, sx - 44, sy - 34);
    c.ClosePath();
    c.Fill(Vertical(sy - 50, sy + 56, Hex(0x6EE07A), Hex(0x2E9E46)));
    c.Stroke(Paint::Solid(Color(1, 1, 1, 0.9f)), 4);
    c.BeginPath();
    c.MoveTo(sx - 22, sy + 14);
    c.CurveTo(sx - 10, sy - 10, sx + 6, sy + 30, sx + 20, sy - 8);
    c.Stroke(Paint::Solid(Color(1, 1, 1, 1)), 8);
    c.BeginPath();
    // The red bar comes after the white snake so that it strikes it through.
    c.MoveTo(sx - 30, sy - 26);
    c.LineTo(sx + 30, sy + 34);
    c.Stroke(Paint::Solid(Hex(0xF0544F)), 7);
}

// A dark 16:9 screen with a big play button and the reward's shield.
void HouseVideo(VectorCanvas& c) {
    FitDesign(c, 720, 520);
    // 405 is 720 * 9 / 16. The integer division gives 57, so the screen runs from y = 57 to 462.
    float top = (520 - 405) / 2;
    c.BeginPath();
    c.RoundedRect(0, top, 720, 405, 28);
    c.Fill(Vertical(top, top + 405, Hex(0x26324F), Hex(0x0E1526)));
    c.Stroke(Paint::Solid(Hex(0x4FC3F7, 0.8f)), 5);
    c.BeginPath();
    c.Circle(360, top + 200, 90);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.92f)));
    c.BeginPath();
    // The corners average to x = 360, the disc's centre, so the triangle looks centred although it
    // reaches further to the right.
    c.MoveTo(330, top + 150);
    c.LineTo(420, top + 200);
    c.LineTo(330, top + 250);
    c.ClosePath();
    c.Fill(Paint::Solid(Hex(0xF0544F)));
    Shield(c, 600, top + 90);
    // A progress bar along the bottom.
    c.BeginPath();
    c.RoundedRect(40, top + 360, 640, 10, 5);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.25f)));
    c.BeginPath();
    c.RoundedRect(40, top + 360, 220, 10, 5);
    c.Fill(Paint::Solid(Hex(0xFFC930)));
}

void Leaderboard(VectorCanvas& c) {
    FitDesign(c, 720, 520);
    const struct {
        float x, h;
        unsigned colour;
    } steps[3] = {{150, 170, 0xC0C7D6}, {285, 250, 0xFFC930}, {420, 120, 0xE0955A}};
    for (auto& s : steps) {
        // The steps stand on a common base at y = 470, so a height of 250 puts the top at 220.
        // They are 150 wide but 135 apart, so each overlaps its neighbour by 15.
        float y = 470 - s.h;
        c.BeginPath();
        c.RoundedRect(s.x, y, 150, s.h, 14);
        c.Fill(Vertical(y, 470, Lighter(Hex(s.colour), 0.3f), Hex(s.colour)));
        c.Stroke(Paint::Solid(Darker(Hex(s.colour), 0.4f)), 4);
    }
    // The crown over the top step.
    float cx = 360, cy = 160;
    c.BeginPath();
    c.MoveTo(cx - 60, cy + 30);
    c.LineTo(cx - 70, cy - 30);
    c.LineTo(cx - 30, cy);
    c.LineTo(cx, cy - 50);
    c.LineTo(cx + 30, cy);
    c.LineTo(cx + 70, cy - 30);
    c.LineTo(cx + 60, cy + 30);
    c.ClosePath();
    c.Fill(Vertical(cy - 50, cy + 30, Hex(0xFFE98A), Hex(0xFFB21F)));
    c.Stroke(Paint::Solid(Hex(0xA06A10)), 4);
    for (float x : {cx - 70, cx, cx + 70}) {
        c.BeginPath();
        // The exact comparison works because the list holds cx itself. The middle ball sits 20
        // higher, and each is 4 above its crown point.
        c.Circle(x, x == cx ? cy - 54 : cy - 34, 9);
        c.Fill(Paint::Solid(Hex(0xF0544F)));
    }
}

void Achievements(VectorCanvas& c) {
    FitDesign(c, 720, 520);
    for (int side = -1; side <= 1; side += 2) {
        c.BeginPath();
        c.MoveTo(360 + side * 20, 40);
        c.LineTo(360 + side * 90, 40);
        c.LineTo(360 + side * 40, 220);
        // The minus sign takes each ribbon across the centre line, so the two cross. The medal,
        // drawn later, starts at y = 190 and hides their ends at 220.
        c.LineTo(360 - side * 20, 220);
        c.ClosePath();
        c.Fill(Paint::Solid(side < 0 ? Hex(0x1E88E5) : Hex(0xF0544F)));
    }
    c.BeginPath();
    c.Circle(360, 320, 130);
    c.Fill(Paint::Radial({320, 270}, 10, {360, 320}, 140, {{0, Hex(0xFFF1A6)}, {0.6f, Hex(0xFFC930)}, {1, Hex(0xC9851A)}}));
    c.Stroke(Paint::Solid(Hex(0x8A5A10)), 6);
    c.BeginPath();
    c.Circle(360, 320, 100);
    c.Stroke(Paint::Solid(Hex(0xFFF1A6, 0.8f)), 5);
    c.BeginPath();
    StarPath(c, 360, 325, 70, 30, 5);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.95f)));
    c.Stroke(Paint::Solid(Hex(0xC9851A)), 4);
}

}  // namespace

void AddServiceArt(GameArt& a) {
    a.Add("ads/house-card", HouseCard);
    a.Add("ads/house-video", HouseVideo);
    // The HUD's sign that the reward holds for the rest of the match.
    a.Add("ui/icon-shield", [](VectorCanvas& c) {
        FitDesign(c, 120, 120);
        // The outline spans x = 16 to 104 and y = 8 to 114, which leaves room for its stroke
        // within the 120 square.
        Shield(c, 60, 58);
    });
    a.Add("services/leaderboard", Leaderboard);
    a.Add("services/achievements", Achievements);
}
