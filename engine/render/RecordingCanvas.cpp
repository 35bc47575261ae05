/*
 * Turns each drawing call into a short text line and draws nothing. Coordinates, angles and line
 * widths are dropped, so the log shows the order and kind of calls but not their geometry. Filled
 * text is also kept in a list of its own, and save and restore move a depth counter.
 */
#include "engine/render/RecordingCanvas.h"

#include <sstream>

#include "engine/Utf8.h"

namespace engine::render {

namespace {
const char* KindName(const Paint& p) {
    switch (p.kind) {
        case Paint::Kind::Solid: return "solid";
        case Paint::Kind::Linear: return "linear";
        case Paint::Kind::Radial: return "radial";
    }
    return "?";
}

// Counts the bytes that start a character, so a two-byte letter such as é adds one to the width,
// not two.
size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if (!utf8::IsContinuation(c)) ++n;
    return n;
}
}  // namespace

void RecordingCanvas::Save() {
    ++depth;
    calls.push_back("save");
}
void RecordingCanvas::Restore() {
    // Nothing stops at zero: a restore without a save leaves the depth negative, while balanced
    // art ends at 0.
    --depth;
    calls.push_back("restore");
}
void RecordingCanvas::Translate(float, float) { calls.push_back("translate"); }
void RecordingCanvas::Rotate(float) { calls.push_back("rotate"); }
void RecordingCanvas::Scale(float, float) { calls.push_back("scale"); }
void RecordingCanvas::Concat(float, float, float, float, float, float) { calls.push_back("concat"); }
void RecordingCanvas::BeginPath() { calls.push_back("begin"); }
void RecordingCanvas::MoveTo(float, float) { calls.push_back("move"); }
void RecordingCanvas::LineTo(float, float) { calls.push_back("line"); }
void RecordingCanvas::CurveTo(float, float, float, float, float, float) { calls.push_back("curve"); }
void RecordingCanvas::QuadTo(float, float, float, float) { calls.push_back("quad"); }
void RecordingCanvas::Arc(float, float, float, float, float) { calls.push_back("arc"); }
void RecordingCanvas::ClosePath() { calls.push_back("close"); }
void RecordingCanvas::Fill(const Paint& p) { calls.push_back(std::string("fill ") + KindName(p)); }
void RecordingCanvas::Stroke(const Paint& p, float, LineCap, LineJoin) {
    calls.push_back(std::string("stroke ") + KindName(p));
}
void RecordingCanvas::Clip() { calls.push_back("clip"); }

TextMetrics RecordingCanvas::MeasureText(std::string_view utf8, const Font& font) {
    // "Hi" at size 32 gives width 0.55 * 32 * 2 = 35.2, ascent 25.6 and descent 6.4, so the height
    // equals the font size.
    return {0.55f * font.size * static_cast<float>(CodePoints(utf8)), 0.8f * font.size, 0.2f * font.size};
}

void RecordingCanvas::FillText(std::string_view utf8, float, float, const Font& font, const Paint&) {
    std::ostringstream line;
    // The stream writes a size of 32 as "32", where std::to_string would give "32.000000".
    line << "text '" << utf8 << "' " << font.size;
    calls.push_back(line.str());
    texts.emplace_back(utf8);
}

void RecordingCanvas::StrokeText(std::string_view utf8, float, float, const Font&, const Paint&, float) {
    // Not added to texts, so a label both outlined and filled is listed there once.
    calls.push_back("outline '" + std::string(utf8) + "'");
}

int RecordingCanvas::Count(std::string_view prefix) const {
    int n = 0;
    for (auto& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

}  // namespace engine::render
