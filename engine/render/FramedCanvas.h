#pragma once
#include "engine/render/VectorCanvas.h"

namespace engine::render {

// Lets art drawn for a width x height box land anywhere on a larger canvas
// under a transform: the art sees a canvas of its own size, while every
// shape goes through the transform onto the canvas beneath. A rotated piece
// is drawn this way straight into an upright image, so compositing it is a
// plain copy.
class FramedCanvas : public VectorCanvas {
public:
    FramedCanvas(VectorCanvas& base, int width, int height, float a, float b, float c, float d, float tx, float ty)
        : base(base), width(width), height(height) {
        base.Concat(a, b, c, d, tx, ty);
    }

    int Width() const override { return width; }
    int Height() const override { return height; }
    void Save() override { base.Save(); }
    void Restore() override { base.Restore(); }
    void Translate(float x, float y) override { base.Translate(x, y); }
    void Rotate(float radians) override { base.Rotate(radians); }
    void Scale(float sx, float sy) override { base.Scale(sx, sy); }
    void Concat(float a, float b, float c, float d, float tx, float ty) override { base.Concat(a, b, c, d, tx, ty); }
    void BeginPath() override { base.BeginPath(); }
    void MoveTo(float x, float y) override { base.MoveTo(x, y); }
    void LineTo(float x, float y) override { base.LineTo(x, y); }
    void CurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
        base.CurveTo(c1x, c1y, c2x, c2y, x, y);
    }
    void QuadTo(float cx, float cy, float x, float y) override { base.QuadTo(cx, cy, x, y); }
    void Arc(float cx, float cy, float radius, float a0, float a1) override { base.Arc(cx, cy, radius, a0, a1); }
    void ClosePath() override { base.ClosePath(); }
    void Fill(const Paint& paint) override { base.Fill(paint); }
    void Stroke(const Paint& paint, float w, LineCap cap, LineJoin join) override { base.Stroke(paint, w, cap, join); }
    void Clip() override { base.Clip(); }
    TextMetrics MeasureText(std::string_view utf8, const Font& font) override { return base.MeasureText(utf8, font); }
    void FillText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& paint) override {
        base.FillText(utf8, x, baseline, font, paint);
    }
    void StrokeText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& paint,
                    float w) override {
        base.StrokeText(utf8, x, baseline, font, paint, w);
    }

private:
    VectorCanvas& base;
    int width, height;
};

}  // namespace engine::render
