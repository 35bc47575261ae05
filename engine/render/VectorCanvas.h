#pragma once
#include <string_view>

#include "engine/render/Paint.h"

namespace engine::render {

// The first drawing stage: vector art drawn once into an image that is then
// cached. Coordinates are pixels of that image, origin at the top-left, y
// down. A path stays current after Fill or Stroke (so a shape can be filled
// and then outlined) until BeginPath starts a new one. Transforms apply to
// the points of the path as they are added and to gradients and line widths
// at the time of the fill or stroke.
//
// Backends: Cairo on the desktop, an offscreen browser canvas in the web
// build, a recording twin in tests. Nothing here names any of them.
class VectorCanvas {
public:
    enum class LineCap { Butt, Round, Square };
    enum class LineJoin { Miter, Round, Bevel };

    virtual ~VectorCanvas() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Placement of what follows; Save and Restore nest and also hold the clip.
    virtual void Save() = 0;
    virtual void Restore() = 0;
    virtual void Translate(float x, float y) = 0;
    virtual void Rotate(float radians) = 0;
    virtual void Scale(float sx, float sy) = 0;
    // Multiplies the current transform by x' = a x + c y + tx, y' = b x + d y + ty.
    virtual void Concat(float a, float b, float c, float d, float tx, float ty) = 0;

    virtual void BeginPath() = 0;
    virtual void MoveTo(float x, float y) = 0;
    virtual void LineTo(float x, float y) = 0;
    virtual void CurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void QuadTo(float cx, float cy, float x, float y) = 0;
    // A circular arc around (cx, cy), angles in radians, clockwise on screen
    // (from +x towards +y); joined to the current point by a line.
    virtual void Arc(float cx, float cy, float radius, float startAngle, float endAngle) = 0;
    virtual void ClosePath() = 0;

    virtual void Fill(const Paint& paint) = 0;
    virtual void Stroke(const Paint& paint, float width, LineCap cap = LineCap::Round,
                        LineJoin join = LineJoin::Round) = 0;
    // Limits what follows to the inside of the current path (until Restore).
    virtual void Clip() = 0;

    // Text on one line. x is the left end, baseline the line the letters sit
    // on. Drawing text leaves no current path: begin a new one after it.
    virtual TextMetrics MeasureText(std::string_view utf8, const Font& font) = 0;
    virtual void FillText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& paint) = 0;
    // The outline of the letters, for a rim that keeps text readable on busy art.
    virtual void StrokeText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& paint,
                            float width) = 0;

    // Shapes built from the primitives above; each adds to the current path.
    void Rect(float x, float y, float w, float h);
    void RoundedRect(float x, float y, float w, float h, float radius);
    void Circle(float cx, float cy, float radius);
    void Ellipse(float cx, float cy, float rx, float ry);
};

}  // namespace engine::render
