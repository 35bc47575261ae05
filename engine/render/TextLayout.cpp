/*
 * Breaks UTF-8 text into measured lines and draws them in a box. Make splits the text into
 * paragraphs, fills lines greedily and starts over with a smaller font until the result fits or
 * the font reaches its floor. MakeOneLine shrinks and, if need be, cuts the text itself, then
 * hands it to Make with no width limit. Draw places lines from the widths and metrics stored by
 * Make, so it measures nothing again.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>

#include "engine/Utf8.h"
#include "engine/render/VectorCanvas.h"

namespace engine::render {

namespace {

// Needs i < s.size(). It steps at least one byte even on a stray continuation byte, so loops built
// on it end.
size_t NextCodePoint(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && utf8::IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The loop runs one past the last byte to emit the final paragraph: "a\r\n\nb" gives "a", "" and
// "b", and empty text gives one empty paragraph. The views point into s.
std::vector<std::string_view> SplitParagraphs(std::string_view s) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n') {
            std::string_view p = s.substr(start, i - start);
            if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
            out.push_back(p);
            start = i + 1;
        }
    }
    return out;
}

// Greedy line filling: words joined by single spaces while they fit.
void BreakParagraph(VectorCanvas& measure, std::string_view paragraph, const Font& font, float maxWidth,
                    std::vector<TextLayout::Line>& out) {
    auto width = [&](std::string_view t) { return measure.MeasureText(t, font).width; };
    if (maxWidth <= 0) {
        out.push_back({std::string(paragraph), width(paragraph)});
        return;
    }
    std::string line;
    size_t i = 0;
    auto flush = [&]() {
        out.push_back({line, width(line)});
        line.clear();
    };
    // Stays false for a paragraph that is empty or only spaces; the last line then still flushes
    // one empty line, so blank lines keep their height.
    bool any = false;
    while (i < paragraph.size()) {
        while (i < paragraph.size() && paragraph[i] == ' ') ++i;
        size_t end = paragraph.find(' ', i);
        if (end == std::string_view::npos) end = paragraph.size();
        std::string_view word = paragraph.substr(i, end - i);
        i = end;
        if (word.empty()) break;
        any = true;
        // The joined string is measured whole, so the space counts towards the width too.
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (width(candidate) <= maxWidth) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) flush();
        if (width(word) <= maxWidth) {
            line = std::string(word);
            continue;
        }
        // A word longer than the line: cut it between characters.
        size_t p = 0;
        // Each piece starts with one code point whatever its width, so p advances even when
        // maxWidth is narrower than a letter. The last piece stays in line for the next word to
        // join: with room for four equal letters, "abcdefghij k" gives "abcd", "efgh" and "ij k".
        while (p < word.size()) {
            size_t q = NextCodePoint(word, p);
            std::string piece(word.substr(p, q - p));
            while (q < word.size()) {
                size_t r = NextCodePoint(word, q);
                std::string longer(word.substr(p, r - p));
                if (width(longer) > maxWidth) break;
                piece = std::move(longer);
                q = r;
            }
            line = piece;
            p = q;
            if (p < word.size()) flush();
        }
    }
    if (!line.empty() || !any) flush();
}

// Code points that belong to the character before them.
bool Extends(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05C7) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) || (c >= 0x0900 && c <= 0x0903) || (c >= 0x093A && c <= 0x094F) ||
           (c >= 0x0951 && c <= 0x0957) || (c >= 0x0962 && c <= 0x0963) || c == 0x0E31 ||
           (c >= 0x0E34 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0x3099 && c <= 0x309A) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool RegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

constexpr std::string_view Ellipsis = "\u2026";

}  // namespace

size_t NextCharacterEnd(std::string_view s, size_t pos) {
    if (pos >= s.size()) return s.size();
    char32_t first = utf8::Next(s, pos);
    // True while a flag waits for its second letter; four indicators in a row therefore make two
    // characters, not one.
    bool flagHalf = RegionalIndicator(first);
    while (pos < s.size()) {
        // Reads ahead on a copy, so pos stays in front of c when c begins the next character.
        size_t at = pos;
        char32_t c = utf8::Next(s, at);
        if (Extends(c)) {
            pos = at;
        } else if (c == 0x200D) {
            // A joiner takes the next code point into the same character.
            pos = at;
            if (pos < s.size()) utf8::Next(s, pos);
        } else if (flagHalf && RegionalIndicator(c)) {
            pos = at;
            flagHalf = false;
        } else {
            break;
        }
    }
    return pos;
}

TextLayout TextLayout::MakeOneLine(VectorCanvas& measure, std::string_view utf8, Font font, float maxWidth,
                                   float minScale) {
    std::string text(utf8);
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    auto width = [&](std::string_view t, const Font& f) { return measure.MeasureText(t, f).width; };
    // With size 20 and minScale 0.7 the floor is 14: the sizes tried are 20, 18.4, 16.9, 15.6,
    // 14.3, then 14, where the clamp ends the loop.
    const float floor = font.size * minScale;
    while (maxWidth > 0 && width(text, font) > maxWidth + 0.5f && font.size > floor)
        font.size = std::max(floor, font.size * 0.92f);
    bool cut = false;
    if (maxWidth > 0 && width(text, font) > maxWidth + 0.5f) {
        // The longest run of whole characters that still leaves room for the ellipsis.
        std::string kept;
        // Each prefix is measured together with the ellipsis. If not even the first character
        // fits, kept stays empty and the ellipsis stands alone.
        for (size_t at = 0; at < text.size();) {
            size_t end = NextCharacterEnd(text, at);
            std::string longer = text.substr(0, end);
            if (width(longer + std::string(Ellipsis), font) > maxWidth + 0.5f) break;
            kept = std::move(longer);
            at = end;
        }
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        text = kept + std::string(Ellipsis);
        cut = true;
    }
    // No line breaks are left and the width is 0, so Make returns exactly one line at this font
    // size, with inner runs of spaces kept.
    TextLayout layout = Make(measure, text, font, 0);
    layout.cut = cut;
    return layout;
}

TextLayout TextLayout::Make(VectorCanvas& measure, std::string_view utf8, Font font, float maxWidth, float maxHeight,
                            float minScale) {
    // The floor is taken from the starting size, as font.size changes on each pass.
    const float startSize = font.size;
    for (;;) {
        TextLayout layout;
        layout.font = font;
        TextMetrics m = measure.MeasureText("Hg", font);
        layout.ascent = m.ascent;
        layout.descent = m.descent;
        layout.lineHeight = std::max(m.Height(), font.size * 1.15f);
        for (std::string_view p : SplitParagraphs(utf8)) BreakParagraph(measure, p, font, maxWidth, layout.lines);
        for (auto& l : layout.lines) layout.width = std::max(layout.width, l.width);
        layout.height = layout.lineHeight * static_cast<float>(layout.lines.size());
        bool fits = maxHeight <= 0 || layout.height <= maxHeight;
        // Lines can be too wide only where a single code point exceeds maxWidth; shrinking is then
        // the one remedy left.
        bool fitsWidth = maxWidth <= 0 || layout.width <= maxWidth + 0.5f;
        // At the floor the layout is returned even if it doesn't fit, so callers may get one
        // larger than they asked for.
        if ((fits && fitsWidth) || font.size <= startSize * minScale) return layout;
        font.size = std::max(startSize * minScale, font.size * 0.9f);
    }
}

void TextLayout::Draw(VectorCanvas& canvas, float x, float y, float boxWidth, float boxHeight, Align align,
                      const Paint& paint, float outlineWidth, const Paint& outlinePaint) const {
    // Text taller than the box sticks out equally above and below.
    float top = y + (boxHeight - height) / 2;
    // All rims are drawn before any letters, so the rim of one line can't cover the letters of its
    // neighbour.
    for (int pass = outlineWidth > 0 ? 0 : 1; pass < 2; ++pass) {
        float lineTop = top;
        for (const Line& line : lines) {
            float lx = x;
            if (align == Align::Center) lx = x + (boxWidth - line.width) / 2;
            if (align == Align::Right) lx = x + boxWidth - line.width;
            // Centres the letters in the line: lineHeight 23, ascent 15 and descent 4 put the
            // baseline 2 + 15 = 17 below lineTop.
            float baseline = lineTop + (lineHeight - (ascent + descent)) / 2 + ascent;
            if (pass == 0)
                canvas.StrokeText(line.text, lx, baseline, font, outlinePaint, outlineWidth);
            else
                canvas.FillText(line.text, lx, baseline, font, paint);
            lineTop += lineHeight;
        }
    }
}

}  // namespace engine::render
