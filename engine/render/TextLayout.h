#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Paint.h"

namespace engine::render {

class VectorCanvas;

// Text broken into lines that fit a width, measured with the canvas that
// will draw it (text measures differently on each backend, so nothing here
// assumes a width per letter).
struct TextLayout {
    struct Line {
        std::string text;
        float width = 0;
    };
    enum class Align { Left, Center, Right };

    Font font;
    std::vector<Line> lines;
    float lineHeight = 0;
    float ascent = 0;
    float descent = 0;
    float width = 0;   // of the widest line
    float height = 0;  // of all lines
    bool cut = false;  // MakeOneLine had to end the text with an ellipsis

    // Breaks at spaces and at explicit line breaks; a word wider than the
    // whole width breaks between characters. A maxWidth of 0 or less keeps
    // each paragraph on one line. When the lines are taller than maxHeight
    // (more than 0), the font shrinks until they fit, down to minScale of
    // its size.
    static TextLayout Make(VectorCanvas& measure, std::string_view utf8, Font font, float maxWidth,
                           float maxHeight = 0, float minScale = 0.4f);

    // One line no wider than maxWidth: the font shrinks (down to minScale of
    // its size) until the text fits; if it still does not, the text is cut
    // after the last whole character that leaves room for an ellipsis "…".
    // Line breaks count as spaces. Characters are never split: a letter
    // keeps its accents, an emoji its modifiers and joined parts, a flag
    // both its letters.
    static TextLayout MakeOneLine(VectorCanvas& measure, std::string_view utf8, Font font, float maxWidth,
                                  float minScale = 0.7f);

    // Draws the lines inside a box of boxWidth x boxHeight at (x, y),
    // centred vertically and aligned horizontally. With an outline width
    // above 0 the letters get a rim of outlinePaint first.
    void Draw(VectorCanvas& canvas, float x, float y, float boxWidth, float boxHeight, Align align,
              const Paint& paint, float outlineWidth = 0, const Paint& outlinePaint = Paint()) const;
};

// Where the character (grapheme cluster) that starts at byte pos of the
// UTF-8 text ends: after its combining marks, variation selectors, emoji
// modifiers and tags, across zero-width joiners, and after the second
// letter of a flag. Covers the common cases, not every rule of Unicode.
size_t NextCharacterEnd(std::string_view utf8, size_t pos);

}  // namespace engine::render
