#include <algorithm>
#include <cmath>

#include "scenes/art/ArtAreas.h"
#include "scenes/art/ArtKit.h"
#include "scenes/art/GameArt.h"

using namespace art;

namespace {

// Soft round clouds for skies.
void Cloud(VectorCanvas& c, float x, float y, float s, float alpha) {
    c.BeginPath();
    c.Ellipse(x, y, s * 1.2f, s * 0.45f);
    c.Circle(x - s * 0.45f, y - s * 0.2f, s * 0.42f);
    c.Circle(x + s * 0.25f, y - s * 0.32f, s * 0.55f);
    c.Fill(Paint::Solid(Color(1, 1, 1, alpha)));
}

// The name-entry and menu backdrop: a warm sunny gradient with a faint
// chequer of rounded squares drifting across it.
// The width of a portrait screen of this height: on a wider screen (a
// tablet, a desktop window) the pattern keeps the size it has on a phone
// and repeats further instead of growing.
float PortraitWidth(float w, float h) { return std::min(w, h * 9 / 16); }

void PaintBackground(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.Rect(0, 0, w, h);
    c.Fill(Vertical3(0, h, Hex(0xFFF6D8), Hex(0xFFE3B0), Hex(0xFFC98F)));
    float unit = PortraitWidth(w, h);
    float cell = unit / 9;
    int cols = static_cast<int>(std::ceil(w / cell)) + 1;
    for (int row = 0; row * cell < h + cell; ++row)
        for (int col = -1; col < cols; ++col) {
            if ((row + col) % 2) continue;
            float x = col * cell + (row % 2) * cell * 0.5f, y = row * cell;
            c.BeginPath();
            c.RoundedRect(x + cell * 0.12f, y + cell * 0.12f, cell * 0.76f, cell * 0.76f, cell * 0.18f);
            c.Fill(Paint::Solid(Color(1, 1, 1, 0.16f)));
        }
    Cloud(c, w * 0.18f, h * 0.07f, unit * 0.12f, 0.7f);
    Cloud(c, w * 0.82f, h * 0.12f, unit * 0.1f, 0.6f);
    // Rolling hills at the foot.
    c.BeginPath();
    c.MoveTo(0, h * 0.9f);
    c.CurveTo(w * 0.25f, h * 0.85f, w * 0.45f, h * 0.93f, w * 0.7f, h * 0.88f);
    c.CurveTo(w * 0.85f, h * 0.85f, w * 0.95f, h * 0.87f, w, h * 0.86f);
    c.LineTo(w, h);
    c.LineTo(0, h);
    c.ClosePath();
    c.Fill(Vertical(h * 0.85f, h, Hex(0x8EDB6A), Hex(0x45B649)));
}

// The match's scene backdrop, behind the board: a sky above, a meadow below.
void PaintMatchBackdrop(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.Rect(0, 0, w, h);
    c.Fill(Paint::Linear({0, 0}, {0, h}, {{0, Hex(0x5BC8F5)}, {0.45f, Hex(0xB9ECFF)}, {0.62f, Hex(0xC8F0B0)},
                                           {1, Hex(0x4FAF4A)}}));
    float unit = PortraitWidth(w, h);
    Cloud(c, w * 0.2f, h * 0.05f, unit * 0.1f, 0.8f);
    Cloud(c, w * 0.78f, h * 0.09f, unit * 0.12f, 0.7f);
    Cloud(c, w * 0.5f, h * 0.16f, unit * 0.07f, 0.5f);
    // Fourteen flowers to a phone's width of meadow.
    int flowers = static_cast<int>(std::lround(14 * w / unit));
    for (int i = 0; i < flowers; ++i) {
        float x = std::fmod(i * 0.381f * unit + unit * 0.05f, w), y = h * (0.86f + 0.1f * std::fmod(i * 0.618f, 1.0f));
        float s = unit * 0.012f;
        for (int p = 0; p < 5; ++p) {
            float a = p * 2 * Pi / 5;
            c.BeginPath();
            c.Circle(x + std::cos(a) * s, y + std::sin(a) * s, s * 0.75f);
            c.Fill(Paint::Solid(i % 3 == 0 ? Hex(0xFFF3B0, 0.9f) : (i % 3 == 1 ? Hex(0xFFB3C7, 0.9f) : Hex(0xFFFFFF, 0.9f))));
        }
        c.BeginPath();
        c.Circle(x, y, s * 0.6f);
        c.Fill(Paint::Solid(Hex(0xFFB21F)));
    }
}

// A seamless tile, repeating sideways: faint squares with tiny snakes and ladders.
void PaintTiles(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    c.BeginPath();
    c.Rect(0, 0, w, h);
    c.Fill(Vertical(0, h, Hex(0xFFF1CF), Hex(0xFFD9A0)));
    // Eight squares across a phone; a whole number of them, so the tile
    // still repeats without a seam.
    int cols = std::max(8, static_cast<int>(std::lround(8 * w / PortraitWidth(w, h))));
    float cell = w / cols;
    int rows = std::max(1, static_cast<int>(std::round(h / cell)));
    float cellY = h / rows;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < cols; ++k) {
            float x = k * cell, y = r * cellY;
            c.BeginPath();
            c.RoundedRect(x + cell * 0.1f, y + cellY * 0.1f, cell * 0.8f, cellY * 0.8f, cell * 0.16f);
            c.Fill(Paint::Solid((r + k) % 2 ? Color(1, 1, 1, 0.22f) : Color(1, 0.75f, 0.4f, 0.12f)));
            if ((r * 3 + k) % 5 == 0) {
                c.BeginPath();
                c.MoveTo(x + cell * 0.25f, y + cellY * 0.7f);
                c.CurveTo(x + cell * 0.4f, y + cellY * 0.3f, x + cell * 0.6f, y + cellY * 0.8f, x + cell * 0.75f,
                          y + cellY * 0.35f);
                c.Stroke(Paint::Solid(Hex(0x45B649, 0.18f)), cell * 0.07f);
            } else if ((r * 3 + k) % 5 == 2) {
                c.BeginPath();
                c.MoveTo(x + cell * 0.38f, y + cellY * 0.2f);
                c.LineTo(x + cell * 0.38f, y + cellY * 0.8f);
                c.MoveTo(x + cell * 0.62f, y + cellY * 0.2f);
                c.LineTo(x + cell * 0.62f, y + cellY * 0.8f);
                for (int j = 1; j < 4; ++j) {
                    c.MoveTo(x + cell * 0.38f, y + cellY * (0.2f + 0.15f * j));
                    c.LineTo(x + cell * 0.62f, y + cellY * (0.2f + 0.15f * j));
                }
                c.Stroke(Paint::Solid(Hex(0xC98A4B, 0.18f)), cell * 0.04f);
            }
        }
}

// The logo's picture (the title is text beside it): a wooden ladder, a
// green snake winding round it, a die at its foot; in a 400 x 200 box.
void LogoFigure(VectorCanvas& c) {
    c.BeginPath();
    c.Ellipse(200, 110, 170, 90);
    c.Fill(Paint::Radial({200, 110}, 170, {{0, Color(1, 1, 1, 0.55f)}, {1, Color(1, 1, 1, 0)}}));
    // The ladder, leaning a little.
    c.Save();
    c.Translate(200, 100);
    c.Rotate(-0.25f);
    Color wood = Hex(0xC98A4B), dark = Hex(0x7A4A1E);
    for (int i = 0; i < 5; ++i) {
        c.BeginPath();
        c.RoundedRect(-34, -80 + i * 36, 68, 10, 5);
        c.Fill(Paint::Solid(Lighter(wood, 0.15f)));
        c.Stroke(Paint::Solid(dark), 2);
    }
    for (int side = -1; side <= 1; side += 2) {
        c.BeginPath();
        c.RoundedRect(side * 40 - 8, -96, 16, 192, 8);
        c.Fill(Paint::Linear({static_cast<float>(side * 40 - 8), 0}, {static_cast<float>(side * 40 + 8), 0},
                             {{0, Lighter(wood, 0.35f)}, {1, Darker(wood, 0.1f)}}));
        c.Stroke(Paint::Solid(dark), 2.5f);
    }
    c.Restore();
    // The snake: an S over the ladder with a cheerful head at the top.
    Color skin = Hex(0x4CB84A), deep = Hex(0x2E7D32);
    c.BeginPath();
    c.MoveTo(110, 170);
    c.CurveTo(170, 190, 260, 150, 220, 112);
    c.CurveTo(180, 76, 140, 90, 170, 56);
    c.CurveTo(190, 34, 236, 40, 258, 52);
    c.Stroke(Paint::Solid(deep), 30);
    c.Stroke(Paint::Solid(skin), 22);
    c.Stroke(Paint::Solid(Hex(0xA5E07A)), 6);
    c.BeginPath();
    c.Ellipse(272, 54, 30, 24);
    c.Fill(Paint::Radial({264, 44}, 4, {272, 54}, 32, {{0, Lighter(skin, 0.35f)}, {1, skin}}));
    c.Stroke(Paint::Solid(deep), 4);
    for (int side = -1; side <= 1; side += 2) {
        c.BeginPath();
        c.Circle(276 + side * 11, 44, 8);
        c.Fill(Paint::Solid(Color(1, 1, 1, 1)));
        c.BeginPath();
        c.Circle(279 + side * 11, 45, 4);
        c.Fill(Paint::Solid(Hex(0x1B1530)));
    }
    c.BeginPath();
    c.MoveTo(262, 64);
    c.QuadTo(276, 74, 290, 62);
    c.Stroke(Paint::Solid(deep), 3.5f);
    c.BeginPath();
    c.MoveTo(300, 58);
    c.LineTo(318, 60);
    c.LineTo(326, 52);
    c.MoveTo(318, 60);
    c.LineTo(326, 68);
    c.Stroke(Paint::Solid(Hex(0xE8364A)), 3.5f);
    // The die at the foot.
    c.Save();
    c.Translate(300, 150);
    c.Rotate(0.2f);
    c.BeginPath();
    c.RoundedRect(-28, -28, 56, 56, 12);
    c.Fill(Paint::Radial({-10, -12}, 2, {0, 0}, 44, {{0, Color(1, 1, 1, 1)}, {1, Hex(0xDCDFEA)}}));
    c.Stroke(Paint::Solid(Hex(0x9CA1B8)), 2.5f);
    const float pips[5][2] = {{-14, -14}, {14, -14}, {0, 0}, {-14, 14}, {14, 14}};
    for (auto& p : pips) {
        c.BeginPath();
        c.Circle(p[0], p[1], 5.5f);
        c.Fill(Paint::Solid(Hex(0x23305C)));
    }
    c.Restore();
    Sparkle(c, 84, 60, 16, Hex(0xFFC930));
    Sparkle(c, 346, 108, 10, Hex(0xFF9A1F));
}

void PaintLogo(VectorCanvas& c) {
    FitDesign(c, 400, 200);
    LogoFigure(c);
}

// The application icon: the logo's snake, ladder and die on a sunny tile.
void PaintAppIcon(VectorCanvas& c) {
    float w = Width(c), h = Height(c);
    float r = std::min(w, h) * 0.22f;
    c.BeginPath();
    c.RoundedRect(w * 0.03f, h * 0.03f, w * 0.94f, h * 0.94f, r);
    c.Fill(Paint::Radial({w * 0.4f, h * 0.3f}, w * 0.05f, {w / 2, h / 2}, w * 0.7f,
                         {{0, Hex(0xFFE98A)}, {0.6f, Hex(0xFFB527)}, {1, Hex(0xF07F12)}}));
    c.Stroke(Paint::Solid(Hex(0xA04F08)), std::max(1.0f, w * 0.02f));
    // A corner of the board behind the figure.
    c.Save();
    c.BeginPath();
    c.RoundedRect(w * 0.03f, h * 0.03f, w * 0.94f, h * 0.94f, r);
    c.Clip();
    float cell = w * 0.2f;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            if ((i + j) % 2 == 0) {
                c.BeginPath();
                c.Rect(i * cell - cell * 0.5f, j * cell - cell * 0.5f, cell, cell);
                c.Fill(Paint::Solid(Color(1, 1, 1, 0.13f)));
            }
    c.Restore();
    // The figure's 400 x 200 box, stretched a little taller to fill the tile.
    c.Save();
    c.Translate(w * 0.0f, h * 0.08f);
    c.Scale(w / 400, h / 400 * 1.7f);
    LogoFigure(c);
    c.Restore();
}

}  // namespace

void AddMenuArt(GameArt& a) {
    a.Add("ui/background", PaintBackground);
    a.Add("scene/backdrop", PaintMatchBackdrop);
    a.Add("menu/background-tiles", PaintTiles);
    a.Add("ui/logo", PaintLogo);
    a.Add("app/icon", PaintAppIcon);
}
