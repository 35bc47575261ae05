/*
 * Carries out the vector canvas's calls on a Cairo context. Path calls build up Cairo's current
 * path; Fill, Stroke and Clip use it and keep it, so one path can be filled and then outlined
 * until BeginPath clears it. Paints become Cairo sources in SetSource just before drawing. Text
 * takes its own way: each call has MakeLayout shape the string with Pango, and drawing it discards
 * the current path.
 */
#include "app/desktop/CairoCanvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/render/TextLayout.h"

using engine::render::Font;
using engine::render::Paint;
using engine::render::TextMetrics;

namespace desktop {

namespace {

// One font description per size and weight would be a premature cache; a
// layout is made per call, which costs little next to drawing the glyphs.
PangoLayout* MakeLayout(cairo_t* cr, std::string_view utf8, const Font& font) {
    // The caller owns the returned layout and must release it with g_object_unref.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in canvas units rather than points; Pango counts in 1/PANGO_SCALE of a
    // unit.
    pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // Metrics that do not snap to the pixel grid measure the same at every
    // scale, so a label laid out once fits wherever it is drawn.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    pango_layout_context_changed(layout);
    cairo_font_options_destroy(options);
    // The length is passed because a string_view need not end in a zero byte.
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    // A character no installed font has (an emoji without an emoji font)
    // would show as a box of tiny hex digits: it shows as one clear "�".
    if (pango_layout_get_unknown_glyphs_count(layout) > 0) {
        // Byte offsets in utf8 of the characters without a glyph: a run's item offset is its start
        // in the text, and log_clusters counts bytes from there.
        std::vector<size_t> unknown;
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        do {
            // The iterator gives a null run at the end of each line.
            if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it))
                for (int i = 0; i < run->glyphs->num_glyphs; ++i)
                    if (run->glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG)
                        unknown.push_back(static_cast<size_t>(run->item->offset + run->glyphs->log_clusters[i]));
        } while (pango_layout_iter_next_run(it));
        pango_layout_iter_free(it);
        // Runs come in visual order, which differs from byte order in right-to-left text, while
        // lower_bound needs ascending offsets.
        std::sort(unknown.begin(), unknown.end());
        std::string shown;
        for (size_t at = 0; at < utf8.size();) {
            // A character spans bytes at to end and is replaced when an unknown offset falls
            // inside. With a four-byte emoji in "a?b" at the question mark, unknown holds 1: the
            // span 0 to 1 is copied, 1 to 5 becomes one replacement character, 5 to 6 is copied.
            size_t end = engine::render::NextCharacterEnd(utf8, at);
            auto hit = std::lower_bound(unknown.begin(), unknown.end(), at);
            if (hit != unknown.end() && *hit < end)
                shown += "\uFFFD";
            else
                shown.append(utf8.substr(at, end - at));
            at = end;
        }
        pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
    }
    return layout;
}

}  // namespace

CairoCanvas::CairoCanvas(cairo_surface_t* surface)
    : cr(cairo_create(surface)),
      width(cairo_image_surface_get_width(surface)),
      height(cairo_image_surface_get_height(surface)) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
}

// Undoes the Saves still open, then drops the context, which also gives up its reference to the
// surface.
CairoCanvas::~CairoCanvas() {
    while (depth-- > 0) cairo_restore(cr);
    cairo_destroy(cr);
}

// Keeps the transform, clip and source, but not the path: Cairo leaves that out of its saved
// state.
void CairoCanvas::Save() {
    cairo_save(cr);
    ++depth;
}

void CairoCanvas::Restore() {
    if (depth <= 0) return;  // an unbalanced Restore would corrupt Cairo's state
    cairo_restore(cr);
    --depth;
}

void CairoCanvas::Translate(float x, float y) { cairo_translate(cr, x, y); }
void CairoCanvas::Rotate(float radians) { cairo_rotate(cr, radians); }
void CairoCanvas::Scale(float sx, float sy) {
    if (sx == 0 || sy == 0) return;  // a singular matrix puts Cairo in an error state for good
    cairo_scale(cr, sx, sy);
}
// Puts a matrix in front of the current transform: x becomes a*x + c*y + tx and y becomes b*x +
// d*y + ty. A determinant near zero leaves the transform as it was.
void CairoCanvas::Concat(float a, float b, float c, float d, float tx, float ty) {
    if (std::abs(a * d - b * c) < 1e-12f) return;  // singular: see Scale
    cairo_matrix_t m;
    cairo_matrix_init(&m, a, b, c, d, tx, ty);
    cairo_transform(cr, &m);
}
void CairoCanvas::BeginPath() { cairo_new_path(cr); }
void CairoCanvas::MoveTo(float x, float y) { cairo_move_to(cr, x, y); }
// Without a current point the line only sets its starting point.
void CairoCanvas::LineTo(float x, float y) {
    if (!cairo_has_current_point(cr))
        cairo_move_to(cr, x, y);
    else
        cairo_line_to(cr, x, y);
}
void CairoCanvas::CurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    // With no current point the curve starts at its first control point.
    if (!cairo_has_current_point(cr)) cairo_move_to(cr, c1x, c1y);
    cairo_curve_to(cr, c1x, c1y, c2x, c2y, x, y);
}
// Without a current point the control point serves as the start. From (0,0) with control (3,3) to
// (6,0), the cubic's control points are (2,2) and (4,2).
void CairoCanvas::QuadTo(float cx, float cy, float x, float y) {
    double x0 = cx, y0 = cy;
    if (cairo_has_current_point(cr))
        cairo_get_current_point(cr, &x0, &y0);
    else
        cairo_move_to(cr, cx, cy);
    // A quadratic curve is the cubic with control points two thirds of the way.
    cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x),
                   y + 2.0 / 3 * (cy - y), x, y);
}
// Angles are in radians and the sweep runs towards larger ones: Cairo adds full turns to a1 while
// it is below a0, so 0 to -π/2 covers three quarters of a circle. A current point is joined to the
// arc's start by a line.
void CairoCanvas::Arc(float cx, float cy, float radius, float a0, float a1) {
    if (radius <= 0) return;
    cairo_arc(cr, cx, cy, radius, a0, a1);
}
void CairoCanvas::ClosePath() { cairo_close_path(cr); }

// Gradient points are read in the coordinates in force now, so transforms must be set before this.
// A gradient without stops paints nothing visible.
void CairoCanvas::SetSource(const Paint& p) {
    if (p.kind == Paint::Kind::Solid || p.stops.empty()) {
        cairo_set_source_rgba(cr, p.color.r, p.color.g, p.color.b, p.color.a);
        if (p.kind != Paint::Kind::Solid && p.stops.empty()) cairo_set_source_rgba(cr, 0, 0, 0, 0);
        return;
    }
    cairo_pattern_t* pattern =
        p.kind == Paint::Kind::Linear
            ? cairo_pattern_create_linear(p.from.x, p.from.y, p.to.x, p.to.y)
            : cairo_pattern_create_radial(p.from.x, p.from.y, p.fromRadius, p.to.x, p.to.y, p.toRadius);
    for (const auto& s : p.stops)
        cairo_pattern_add_color_stop_rgba(pattern, s.offset, s.color.r, s.color.g, s.color.b, s.color.a);
    cairo_set_source(cr, pattern);
    // The context holds its own reference to the pattern, so this one can go.
    cairo_pattern_destroy(pattern);
}

void CairoCanvas::Fill(const Paint& paint) {
    SetSource(paint);
    cairo_fill_preserve(cr);
}

// The width is scaled by the transform in force at this call, not by the one the path was built
// under.
void CairoCanvas::Stroke(const Paint& paint, float lineWidth, LineCap cap, LineJoin join) {
    if (lineWidth <= 0) return;
    SetSource(paint);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                           : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                    : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                            : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                      : CAIRO_LINE_JOIN_MITER);
    cairo_stroke_preserve(cr);
}

// Each clip narrows the one before; only restoring an earlier saved state widens it again.
void CairoCanvas::Clip() { cairo_clip_preserve(cr); }

// Ascent and descent are distances from the baseline to the top and bottom of the logical box, not
// of the ink. With the box from 0 to 19 and the baseline at 15, ascent is 15 and descent 4.
TextMetrics CairoCanvas::MeasureText(std::string_view utf8, const Font& font) {
    PangoLayout* layout = MakeLayout(cr, utf8, font);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    float baseline = static_cast<float>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    TextMetrics m;
    m.width = static_cast<float>(logical.width) / PANGO_SCALE;
    m.ascent = baseline - static_cast<float>(logical.y) / PANGO_SCALE;
    m.descent = static_cast<float>(logical.y + logical.height) / PANGO_SCALE - baseline;
    g_object_unref(layout);
    return m;
}

// Adds the glyph outlines to the current path. Pango places a layout by its top left corner, so
// the first line's baseline is subtracted: for a baseline at 100 lying 15 below the top, the
// layout starts at 85.
void CairoCanvas::PlaceText(std::string_view utf8, float x, float baseline, const Font& font) {
    PangoLayout* layout = MakeLayout(cr, utf8, font);
    float top = static_cast<float>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_move_to(cr, x, baseline - top);
    pango_cairo_layout_path(cr, layout);
    g_object_unref(layout);
}

void CairoCanvas::FillText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& paint) {
    if (utf8.empty() || font.size <= 0) return;
    cairo_new_path(cr);
    SetSource(paint);
    PangoLayout* layout = MakeLayout(cr, utf8, font);
    float top = static_cast<float>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_move_to(cr, x, baseline - top);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    // Drops the current point left by the text, so that a following LineTo does not start from it.
    cairo_new_path(cr);
}

void CairoCanvas::StrokeText(std::string_view utf8, float x, float baseline, const Font& font, const Paint& paint,
                             float lineWidth) {
    if (utf8.empty() || font.size <= 0 || lineWidth <= 0) return;
    cairo_new_path(cr);
    PlaceText(utf8, x, baseline, font);
    SetSource(paint);
    cairo_set_line_width(cr, lineWidth);
    // Round joins keep sharp glyph corners from growing long spikes.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

}  // namespace desktop
