/*
 * Turns vector drawing calls into bridge calls on one canvas element, named by id. The path,
 * transform and clip live in the element; this side keeps just the number of open saves, so that
 * the destructor can unwind them. Paints are flattened into plain numbers for the length of one
 * call, and input that would draw nothing or break the transform is dropped before it reaches the
 * script.
 */
#include "app/web/WebCanvas.h"

#include <cmath>
#include <vector>

#include "app/web/WebBridge.h"

using engine::render::Font;
using engine::render::Paint;
using engine::render::TextMetrics;

namespace web {

namespace {

// A paint as the script takes it: kind, colour, the gradient's two circles
// and its stops as five floats each.
struct PaintArgs {
    int kind;
    // Owns the floats whose pointer goes to the script, so the PaintArgs must outlive the bridge
    // call that uses it.
    std::vector<float> stops;
    explicit PaintArgs(const Paint& p) : kind(p.kind == Paint::Kind::Solid ? 0 : p.kind == Paint::Kind::Linear ? 1 : 2) {
        stops.reserve(p.stops.size() * 5);
        for (const auto& s : p.stops) stops.insert(stops.end(), {s.offset, s.color.r, s.color.g, s.color.b, s.color.a});
    }
    // Counts stops, not floats: ten floats give 2.
    int Count() const { return static_cast<int>(stops.size() / 5); }
};

}  // namespace

// Undoes saves left open by the drawing code, so the element is back at its starting state for
// whoever uses it next. The element must still exist here.
WebCanvas::~WebCanvas() {
    while (depth-- > 0) web_c_restore(id);
}

void WebCanvas::Save() {
    web_c_save(id);
    ++depth;
}

void WebCanvas::Restore() {
    if (depth <= 0) return;  // an unbalanced Restore would undo the compositor's own state
    web_c_restore(id);
    --depth;
}

void WebCanvas::Translate(float x, float y) { web_c_transform(id, 1, 0, 0, 1, x, y); }
void WebCanvas::Rotate(float r) {
    float c = std::cos(r), s = std::sin(r);
    // The x axis goes to (c, s) and the y axis to (-s, c); a quarter turn sends (1, 0) to (0, 1).
    web_c_transform(id, c, s, -s, c, 0, 0);
}
void WebCanvas::Scale(float sx, float sy) {
    // A singular matrix would make every later point vanish, as on the desktop.
    if (sx == 0 || sy == 0) return;
    web_c_transform(id, sx, 0, 0, sy, 0, 0);
}
void WebCanvas::Concat(float a, float b, float c, float d, float tx, float ty) {
    // A determinant near zero flattens the plane, and the whole call is dropped, its translation
    // included. For example a=2, b=4, c=1, d=2 gives 2*2 - 4*1 = 0.
    if (std::abs(a * d - b * c) < 1e-12f) return;
    web_c_transform(id, a, b, c, d, tx, ty);
}
void WebCanvas::BeginPath() { web_c_begin(id); }
void WebCanvas::MoveTo(float x, float y) { web_c_move(id, x, y); }
void WebCanvas::LineTo(float x, float y) { web_c_line(id, x, y); }
void WebCanvas::CurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    web_c_curve(id, c1x, c1y, c2x, c2y, x, y);
}
void WebCanvas::QuadTo(float cx, float cy, float x, float y) { web_c_quad(id, cx, cy, x, y); }
void WebCanvas::Arc(float cx, float cy, float radius, float a0, float a1) {
    if (radius <= 0) return;
    // Cairo (the other backend) turns an end before the start into the next
    // turn round; the canvas would take the short way back.
    constexpr float Turn = 6.28318530718f;
    while (a1 < a0) a1 += Turn;
    // Here a1 is no longer less than a0: from 3 to 1 becomes 3 to about 7.28, and from 3 to -4
    // takes two turns, to about 8.57.
    web_c_arc(id, cx, cy, radius, a0, a1);
}
void WebCanvas::ClosePath() { web_c_close(id); }

void WebCanvas::Fill(const Paint& p) {
    PaintArgs a(p);
    web_c_fill(id, a.kind, p.color.r, p.color.g, p.color.b, p.color.a, p.from.x, p.from.y, p.fromRadius, p.to.x, p.to.y,
               p.toRadius, a.stops.data(), a.Count());
}

void WebCanvas::Stroke(const Paint& p, float lineWidth, LineCap cap, LineJoin join) {
    if (lineWidth <= 0) return;
    PaintArgs a(p);
    // The numbers for cap and join are an agreement with the script, so both sides must change
    // together.
    int capIndex = cap == LineCap::Butt ? 0 : cap == LineCap::Round ? 1 : 2;
    int joinIndex = join == LineJoin::Miter ? 0 : join == LineJoin::Round ? 1 : 2;
    web_c_stroke(id, lineWidth, capIndex, joinIndex, a.kind, p.color.r, p.color.g, p.color.b, p.color.a, p.from.x,
                 p.from.y, p.fromRadius, p.to.x, p.to.y, p.toRadius, a.stops.data(), a.Count());
}

void WebCanvas::Clip() { web_c_clip(id); }

TextMetrics WebCanvas::MeasureText(std::string_view utf8, const Font& font) {
    // Stays zero when the font size is not positive, so such text measures as nothing.
    float out[3] = {0, 0, 0};
    if (font.size > 0)
        web_c_measure(id, utf8.data(), static_cast<int>(utf8.size()), font.size, font.bold ? 1 : 0, out);
    TextMetrics m;
    m.width = out[0];
    m.ascent = out[1];
    m.descent = out[2];
    return m;
}

void WebCanvas::FillText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& p) {
    if (utf8.empty() || font.size <= 0) return;
    PaintArgs a(p);
    // The 0 after the bold flag is the outline width, which selects filling.
    web_c_text(id, utf8.data(), static_cast<int>(utf8.size()), x, baseline, font.size, font.bold ? 1 : 0, 0, a.kind,
               p.color.r, p.color.g, p.color.b, p.color.a, p.from.x, p.from.y, p.fromRadius, p.to.x, p.to.y,
               p.toRadius, a.stops.data(), a.Count());
}

void WebCanvas::StrokeText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& p,
                           float lineWidth) {
    // A width of 0 must stop here, since the script would take it for FillText's call and fill the
    // text.
    if (utf8.empty() || font.size <= 0 || lineWidth <= 0) return;
    PaintArgs a(p);
    web_c_text(id, utf8.data(), static_cast<int>(utf8.size()), x, baseline, font.size, font.bold ? 1 : 0, lineWidth,
               a.kind, p.color.r, p.color.g, p.color.b, p.color.a, p.from.x, p.from.y, p.fromRadius, p.to.x, p.to.y,
               p.toRadius, a.stops.data(), a.Count());
}

}  // namespace web
