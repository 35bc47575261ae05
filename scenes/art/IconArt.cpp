#include <cmath>

#include "scenes/art/ArtAreas.h"
#include "scenes/art/ArtKit.h"
#include "scenes/art/GameArt.h"

using namespace art;

// Icons are white glyphs with a navy rim, so they read on the blue round
// buttons, on the yellow ones and on a light panel alike. Each is drawn in a
// 100 x 100 design box.
namespace {

const Color Glyph = Color(1, 1, 1, 1);
const Color Rim = Hex(0x173A63);
constexpr float RimWidth = 9;

// Fills the current path white inside a navy rim.
void Solid(VectorCanvas& c) {
    c.Stroke(Paint::Solid(Rim), RimWidth);
    c.Fill(Paint::Solid(Glyph));
}

// Strokes the current path as a white line inside a navy rim.
void Line(VectorCanvas& c, float width) {
    c.Stroke(Paint::Solid(Rim), width + RimWidth);
    c.Stroke(Paint::Solid(Glyph), width);
}

void Cross(VectorCanvas& c, float cx, float cy, float s) {
    c.BeginPath();
    c.MoveTo(cx - s, cy - s);
    c.LineTo(cx + s, cy + s);
    c.MoveTo(cx + s, cy - s);
    c.LineTo(cx - s, cy + s);
    c.Stroke(Paint::Solid(Rim), 8 + RimWidth);
    c.Stroke(Paint::Solid(Hex(0xFF6B6B)), 8);
}

void Speaker(VectorCanvas& c, bool on) {
    FitDesign(c, 100, 100);
    c.BeginPath();
    c.MoveTo(14, 38);
    c.LineTo(32, 38);
    c.LineTo(54, 18);
    c.LineTo(54, 82);
    c.LineTo(32, 62);
    c.LineTo(14, 62);
    c.ClosePath();
    Solid(c);
    if (on) {
        c.BeginPath();
        c.Arc(56, 50, 16, -Pi / 4, Pi / 4);
        Line(c, 7);
        c.BeginPath();
        c.Arc(56, 50, 31, -Pi / 4, Pi / 4);
        Line(c, 7);
    } else {
        Cross(c, 76, 50, 12);
    }
}

void Notes(VectorCanvas& c, bool on) {
    FitDesign(c, 100, 100);
    c.BeginPath();
    c.MoveTo(34, 70);
    c.LineTo(34, 22);
    c.LineTo(78, 12);
    c.LineTo(78, 62);
    Line(c, 7);
    c.BeginPath();
    c.MoveTo(34, 22);
    c.LineTo(78, 12);
    c.LineTo(78, 26);
    c.LineTo(34, 36);
    c.ClosePath();
    Solid(c);
    c.BeginPath();
    c.Ellipse(25, 72, 12, 9);
    Solid(c);
    c.BeginPath();
    c.Ellipse(69, 64, 12, 9);
    Solid(c);
    if (!on) {
        c.BeginPath();
        c.MoveTo(14, 88);
        c.LineTo(88, 10);
        c.Stroke(Paint::Solid(Rim), 8 + RimWidth);
        c.Stroke(Paint::Solid(Hex(0xFF6B6B)), 8);
    }
}

void Pause(VectorCanvas& c) {
    FitDesign(c, 100, 100);
    c.BeginPath();
    c.RoundedRect(26, 18, 16, 64, 5);
    Solid(c);
    c.BeginPath();
    c.RoundedRect(58, 18, 16, 64, 5);
    Solid(c);
}

// A question mark in a bubble: how to play.
void Tutorial(VectorCanvas& c) {
    FitDesign(c, 100, 100);
    c.BeginPath();
    c.MoveTo(34, 36);
    c.CurveTo(34, 20, 46, 14, 52, 14);
    c.CurveTo(62, 14, 70, 22, 70, 32);
    c.CurveTo(70, 44, 54, 46, 54, 60);
    Line(c, 10);
    c.BeginPath();
    c.Circle(54, 80, 7);
    Solid(c);
}

// A little snake curling over the icon; hidden: dashed, with a question mark.
void SnakeIcon(VectorCanvas& c, bool shown) {
    FitDesign(c, 100, 100);
    c.BeginPath();
    c.MoveTo(14, 78);
    c.CurveTo(30, 90, 46, 80, 46, 64);
    c.CurveTo(46, 48, 22, 50, 26, 34);
    c.CurveTo(30, 18, 56, 16, 66, 26);
    if (shown) {
        c.Stroke(Paint::Solid(Rim), 14 + RimWidth);
        c.Stroke(Paint::Solid(Hex(0x6EE07A)), 14);
        c.BeginPath();
        c.Ellipse(70, 30, 13, 10);
        c.Stroke(Paint::Solid(Rim), RimWidth);
        c.Fill(Paint::Solid(Hex(0x6EE07A)));
        c.BeginPath();
        c.Circle(73, 27, 3);
        c.Fill(Paint::Solid(Rim));
    } else {
        c.Stroke(Paint::Solid(Rim), 12 + RimWidth);
        c.Stroke(Paint::Solid(Color(1, 1, 1, 0.55f)), 12);
        c.BeginPath();
        c.MoveTo(64, 62);
        c.CurveTo(64, 52, 72, 48, 78, 48);
        c.CurveTo(86, 48, 90, 54, 90, 60);
        c.CurveTo(90, 68, 78, 70, 78, 78);
        Line(c, 6);
        c.BeginPath();
        c.Circle(78, 90, 4.5f);
        Solid(c);
    }
}

}  // namespace

void AddIconArt(GameArt& a) {
    a.Add("ui/icon-sound-on", [](VectorCanvas& c) { Speaker(c, true); });
    a.Add("ui/icon-sound-off", [](VectorCanvas& c) { Speaker(c, false); });
    a.Add("ui/icon-music-on", [](VectorCanvas& c) { Notes(c, true); });
    a.Add("ui/icon-music-off", [](VectorCanvas& c) { Notes(c, false); });
    a.Add("ui/icon-pause", Pause);
    a.Add("ui/icon-tutorial", Tutorial);
    a.Add("ui/icon-snakes-shown", [](VectorCanvas& c) { SnakeIcon(c, true); });
    a.Add("ui/icon-snakes-hidden", [](VectorCanvas& c) { SnakeIcon(c, false); });
}
