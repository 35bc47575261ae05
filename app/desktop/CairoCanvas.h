/*
 * Declares a canvas that keeps one Cairo context for its whole life and sends every drawing call
 * through it. Transforms, clip and path live in that context, so the order of calls matters: set
 * transforms, build a path, then fill, stroke or clip. The class itself adds only the surface's
 * size and a count of open Saves.
 */
#pragma once
#include "engine/render/VectorCanvas.h"

// Repeats Cairo's own typedefs, which C++ allows, so that users of this header need not include
// cairo.h.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace desktop {

// The vector canvas on the desktop: Cairo draws the shapes, Pango the text
// (DejaVu Sans, with font fallback for other scripts). The canvas draws on a
// Cairo image surface it is given and does not own.
class CairoCanvas : public engine::render::VectorCanvas {
public:
    explicit CairoCanvas(cairo_surface_t* surface);
    ~CairoCanvas() override;
    // A copy would destroy the same context a second time.
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    int Width() const override { return width; }
    int Height() const override { return height; }
    void Save() override;
    void Restore() override;
    void Translate(float x, float y) override;
    void Rotate(float radians) override;
    void Scale(float sx, float sy) override;
    void Concat(float a, float b, float c, float d, float tx, float ty) override;
    void BeginPath() override;
    void MoveTo(float x, float y) override;
    void LineTo(float x, float y) override;
    void CurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void QuadTo(float cx, float cy, float x, float y) override;
    void Arc(float cx, float cy, float radius, float startAngle, float endAngle) override;
    void ClosePath() override;
    void Fill(const engine::render::Paint& paint) override;
    void Stroke(const engine::render::Paint& paint, float width, LineCap cap, LineJoin join) override;
    void Clip() override;
    engine::render::TextMetrics MeasureText(std::string_view utf8, const engine::render::Font& font) override;
    void FillText(std::string_view utf8, float x, float baseline, const engine::render::Font& font,
                  const engine::render::Paint& paint) override;
    void StrokeText(std::string_view utf8, float x, float baseline, const engine::render::Font& font,
                    const engine::render::Paint& paint, float width) override;

    // Still owned by the canvas. A cairo_save made directly on it is not counted in depth, so it
    // must be matched there too.
    cairo_t* Context() const { return cr; }

private:
    void SetSource(const engine::render::Paint& paint);
    void PlaceText(std::string_view utf8, float x, float baseline, const engine::render::Font& font);

    cairo_t* cr;
    int width, height;
    // Saves not yet restored; Restore does nothing at zero, and the destructor undoes what is
    // left.
    int depth = 0;
};

}  // namespace desktop
