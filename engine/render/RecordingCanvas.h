#pragma once
#include <string>
#include <vector>

#include "engine/render/VectorCanvas.h"

namespace engine::render {

// The headless twin of a vector canvas: it keeps a line per call instead of
// pixels, and measures text by a fixed rule (0.55 of the font size per
// character), so tests can see what art asked for without a backend.
class RecordingCanvas : public VectorCanvas {
public:
    RecordingCanvas(int width, int height) : width(width), height(height) {}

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
    void Fill(const Paint& paint) override;
    void Stroke(const Paint& paint, float width, LineCap cap, LineJoin join) override;
    void Clip() override;
    TextMetrics MeasureText(std::string_view utf8, const Font& font) override;
    void FillText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& paint) override;
    void StrokeText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& paint,
                    float width) override;

    // One line per call, e.g. "fill solid", "text 'Hi' 32".
    const std::vector<std::string>& Calls() const { return calls; }
    int Count(std::string_view prefix) const;
    // Texts drawn, in order.
    const std::vector<std::string>& Texts() const { return texts; }
    int Depth() const { return depth; }

private:
    int width, height;
    int depth = 0;
    std::vector<std::string> calls;
    std::vector<std::string> texts;
};

}  // namespace engine::render
