#pragma once
#include "engine/render/VectorCanvas.h"

namespace web {

// The vector canvas in the browser: a Canvas 2D context of an offscreen
// canvas element (one per cached image), driven through the page's small
// script. The element's path, transform and clip state follow the same
// rules as the interface asks (a path survives Fill and Stroke, Save and
// Restore hold the clip), so calls map one to one.
class WebCanvas : public engine::render::VectorCanvas {
public:
    // Draws on the canvas element with this id, which the caller owns.
    WebCanvas(int id, int width, int height) : id(id), width(width), height(height) {}
    ~WebCanvas() override;
    WebCanvas(const WebCanvas&) = delete;
    WebCanvas& operator=(const WebCanvas&) = delete;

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

private:
    int id;
    int width, height;
    int depth = 0;
};

}  // namespace web
