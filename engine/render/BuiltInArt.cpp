/*
 * Draws the drawing layer's own pictures and the striped placeholder, deriving strokes, corners
 * and lettering from the canvas size within fixed bounds.
 */
#include "engine/render/BuiltInArt.h"

#include <algorithm>
#include <string>

#include "engine/render/ArtSource.h"
#include "engine/render/VectorCanvas.h"

namespace engine::render {

void DrawBuiltIn(BuiltInArt which, VectorCanvas& canvas) {
    float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
    switch (which) {
        case BuiltInArt::White:
            canvas.BeginPath();
            canvas.Rect(0, 0, w, h);
            canvas.Fill(Paint::Solid(Color::White()));
            break;
        case BuiltInArt::FocusRing: {
            // Four percent of the shorter side, held between 3 and 8 pixels: a side of 100 gives
            // 4, a side of 300 gives 8.
            float line = std::max(3.0f, std::min(w, h) * 0.04f);
            line = std::min(line, 8.0f);
            float r = std::min(28.0f, std::min(w, h) / 3);
            canvas.BeginPath();
            canvas.RoundedRect(line, line, w - 2 * line, h - 2 * line, r);
            // The dark stroke is twice as wide and goes first, so it edges the yellow one on both
            // sides. Its half width equals the inset, which keeps it inside the canvas.
            canvas.Stroke(Paint::Solid(Color(0.1f, 0.1f, 0.2f, 0.6f)), line * 2);
            canvas.Stroke(Paint::Solid(Color(1.0f, 0.86f, 0.2f, 1)), line);
            break;
        }
    }
}

void DrawPlaceholder(VectorCanvas& canvas, std::string_view sprite) {
    float w = static_cast<float>(canvas.Width()), h = static_cast<float>(canvas.Height());
    float r = std::min(w, h) * 0.12f;
    canvas.BeginPath();
    canvas.RoundedRect(1, 1, w - 2, h - 2, r);
    canvas.Fill(Paint::Solid(Color(0.95f, 0.35f, 0.75f, 0.55f)));
    canvas.Save();
    canvas.Clip();
    // Diagonal stripes say "not drawn yet" at any size.
    float step = std::max(8.0f, std::min(w, h) / 5);
    canvas.BeginPath();
    // Each stripe leans right by h, so starting at -h covers the left edge too; stepping by two
    // widths leaves equal gaps.
    for (float x = -h; x < w; x += step * 2) {
        canvas.MoveTo(x, h);
        canvas.LineTo(x + h, 0);
        canvas.LineTo(x + h + step, 0);
        canvas.LineTo(x + step, h);
        canvas.ClosePath();
    }
    canvas.Fill(Paint::Solid(Color(1, 1, 1, 0.25f)));
    // Lifts the stripe clip, which would cut off the outer half of the border stroke.
    canvas.Restore();
    canvas.BeginPath();
    canvas.RoundedRect(1, 1, w - 2, h - 2, r);
    canvas.Stroke(Paint::Solid(Color(0.55f, 0.1f, 0.45f, 0.9f)), std::max(1.0f, std::min(w, h) * 0.03f));
    if (w < 24 || h < 12) return;
    // The name, as large as fits.
    std::string label(sprite);
    Font font{std::min(h * 0.28f, 40.0f), true};
    // At most six cuts of a fifth: 40 ends near 10.5, after which a long name may still be wider
    // than this.
    for (int i = 0; i < 6; ++i) {
        if (canvas.MeasureText(label, font).width <= w * 0.9f) break;
        font.size *= 0.8f;
    }
    TextMetrics m = canvas.MeasureText(label, font);
    float x = (w - m.width) / 2, base = (h + m.ascent - m.descent) / 2;
    canvas.FillText(label, x, base, font, Paint::Solid(Color(0.25f, 0.02f, 0.2f, 1)));
}

}  // namespace engine::render
