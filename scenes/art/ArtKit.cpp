/*
 * Builds colours and gradients and draws the shared shapes straight onto a VectorCanvas. Nothing
 * is kept here between calls: the current path and the transform live in the canvas. The shadow,
 * the glossy bodies and the sparkle begin and paint their own paths, while StarPath only adds
 * points, so its caller begins the path before it and fills or strokes after it.
 */
#include "scenes/art/ArtKit.h"

#include <algorithm>
#include <cmath>

namespace art {

Color Hex(unsigned rgb, float alpha) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

Color Mix(Color a, Color b, float t) { return engine::Lerp(a, b, t); }
// White takes the colour's own alpha, so mixing shifts the tint and leaves the opacity as it was.
Color Lighter(Color c, float t) { return Mix(c, Color(1, 1, 1, c.a), t); }
Color Darker(Color c, float t) { return Mix(c, Color(0, 0, 0, c.a), t); }
Color WithAlpha(Color c, float a) {
    c.a = a;
    return c;
}

float Width(const VectorCanvas& c) { return static_cast<float>(c.Width()); }
float Height(const VectorCanvas& c) { return static_cast<float>(c.Height()); }

Paint Vertical(float y0, float y1, Color top, Color bottom) {
    return Paint::Linear({0, y0}, {0, y1}, {{0, top}, {1, bottom}});
}

Paint Vertical3(float y0, float y1, Color top, Color middle, Color bottom) {
    return Paint::Linear({0, y0}, {0, y1}, {{0, top}, {0.5f, middle}, {1, bottom}});
}

float FitDesign(VectorCanvas& c, float designW, float designH) {
    // The smaller ratio wins: a 140 x 100 design on a 280 x 100 canvas gets scale 1 and a margin
    // of 70 at each side.
    float s = std::min(Width(c) / designW, Height(c) / designH);
    c.Translate((Width(c) - designW * s) / 2, (Height(c) - designH * s) / 2);
    c.Scale(s, s);
    return s;
}

void SoftShadow(VectorCanvas& c, float x, float y, float w, float h, float r, float spread, Color colour) {
    const int layers = 5;
    // Widest layer first, each with a fifth of the alpha, so the overlap darkens inwards. With
    // spread 10 the widest reaches 5 past each side, 2 above and 8 below.
    for (int i = layers; i >= 1; --i) {
        float g = spread * i / layers;
        c.BeginPath();
        c.RoundedRect(x - g * 0.5f, y - g * 0.2f, w + g, h + g, r + g * 0.5f);
        c.Fill(Paint::Solid(WithAlpha(colour, colour.a / layers)));
    }
}

void GlossyRoundRect(VectorCanvas& c, float x, float y, float w, float h, float r, Color base) {
    float lip = std::max(2.0f, h * 0.09f);
    // The darker lip shows beneath the face: the button stands up off the card.
    c.BeginPath();
    // Lip and face are equally tall but offset by the lip: at h = 100 the face ends at 91 and the
    // lip shows from there to 100.
    c.RoundedRect(x, y + lip, w, h - lip, r);
    c.Fill(Paint::Solid(Darker(base, 0.3f)));
    c.BeginPath();
    c.RoundedRect(x, y, w, h - lip, r);
    c.Fill(Vertical(y, y + h - lip, Lighter(base, 0.25f), Darker(base, 0.06f)));
    c.Stroke(Paint::Solid(WithAlpha(Darker(base, 0.35f), 0.55f)), std::max(1.5f, h * 0.025f));
    // Gloss: a pale band across the upper half, inset from the edges.
    float inset = std::max(3.0f, std::min(w, h) * 0.06f);
    c.BeginPath();
    // The floor of 1 keeps the corner radius positive when the inset exceeds r.
    c.RoundedRect(x + inset, y + inset * 0.7f, w - 2 * inset, (h - lip) * 0.42f, std::max(1.0f, r - inset));
    c.Fill(Vertical(y + inset * 0.7f, y + inset * 0.7f + (h - lip) * 0.42f, Color(1, 1, 1, 0.55f),
                    Color(1, 1, 1, 0.05f)));
}

void GlossyBall(VectorCanvas& c, float cx, float cy, float radius, Color base) {
    c.BeginPath();
    c.Circle(cx, cy, radius);
    c.Fill(Paint::Radial({cx - radius * 0.3f, cy - radius * 0.35f}, radius * 0.1f, {cx, cy}, radius,
                         {{0, Lighter(base, 0.45f)}, {0.55f, base}, {1, Darker(base, 0.35f)}}));
    c.Stroke(Paint::Solid(WithAlpha(Darker(base, 0.5f), 0.8f)), std::max(1.0f, radius * 0.07f));
    c.BeginPath();
    c.Ellipse(cx - radius * 0.28f, cy - radius * 0.42f, radius * 0.42f, radius * 0.24f);
    c.Fill(Paint::Solid(Color(1, 1, 1, 0.6f)));
}

void StarPath(VectorCanvas& c, float cx, float cy, float outer, float inner, int points, float turn) {
    for (int i = 0; i < points * 2; ++i) {
        // The quarter turn back puts the first outer point at the top, as y grows downwards. Outer
        // and inner points alternate, 36 degrees apart for a five-pointed star.
        float a = turn - Pi / 2 + Pi * i / points;
        float r = i % 2 == 0 ? outer : inner;
        float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            c.MoveTo(x, y);
        else
            c.LineTo(x, y);
    }
    c.ClosePath();
}

void Sparkle(VectorCanvas& c, float cx, float cy, float size, Color colour) {
    c.BeginPath();
    StarPath(c, cx, cy, size, size * 0.28f, 4);
    c.Fill(Paint::Solid(colour));
}

}  // namespace art
