/*
 * Checks how text is broken into lines and shrunk to fit a box. One shared recording canvas gives
 * every character a fixed share of the font size, so the expected breaks can be worked out by
 * hand.
 */
#include "engine/render/TextLayout.h"

#include <gtest/gtest.h>

#include "engine/render/RecordingCanvas.h"

using engine::render::Font;
using engine::render::RecordingCanvas;
using engine::render::TextLayout;

namespace {
// The recording canvas measures 0.55 of the font size per character: 11 px
// per character at size 20.
RecordingCanvas measure(1, 1);

// False when the text starts with a UTF-8 continuation byte (10xxxxxx), the sign of a split
// character. "é" is C3 A9: C3 passes, a line starting at A9 fails.
bool ValidUtf8Boundary(const std::string& s) {
    return s.empty() || (static_cast<unsigned char>(s[0]) & 0xC0) != 0x80;
}
}  // namespace

TEST(TextLayoutTest, TextBreaksAtSpacesToFitTheWidth) {
    // Room for ten characters: "one two three" needs 13 and breaks, "three four" needs exactly 10
    // and stays whole.
    TextLayout l = TextLayout::Make(measure, "one two three four", Font{20, false}, 11 * 10);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].text, "one two");
    EXPECT_EQ(l.lines[1].text, "three four");
}

TEST(TextLayoutTest, ExplicitLineBreaksStartNewLines) {
    TextLayout l = TextLayout::Make(measure, "a\nb\n\nc", Font{20, false}, 0);
    ASSERT_EQ(l.lines.size(), 4u);
    EXPECT_EQ(l.lines[2].text, "");
    EXPECT_EQ(l.lines[3].text, "c");
}

TEST(TextLayoutTest, AWordWiderThanTheLineBreaksBetweenWholeCharacters) {
    // Eight two-byte characters, three to a line.
    std::string word = "éééééééé";
    // At 33 px the eight characters split 3 + 3 + 2.
    TextLayout l = TextLayout::Make(measure, word, Font{20, false}, 11 * 3);
    ASSERT_EQ(l.lines.size(), 3u);
    std::string joined;
    for (auto& line : l.lines) {
        EXPECT_TRUE(ValidUtf8Boundary(line.text));
        EXPECT_LE(line.width, 33.0f);
        joined += line.text;
    }
    EXPECT_EQ(joined, word);
}

TEST(TextLayoutTest, TextTallerThanTheBoxShrinksUntilItFits) {
    std::string text = "many words that will not fit into two short lines at this size";
    // At size 40 a character takes 22 px, so 13 fit a line and the 62 characters need at least
    // five lines.
    TextLayout l = TextLayout::Make(measure, text, Font{40, false}, 300, 100);
    EXPECT_LT(l.font.size, 40);
    EXPECT_LE(l.height, 100);
}

TEST(TextLayoutTest, ShrinkingStopsAtItsFloor) {
    std::string text(400, 'x');
    // The floor is 0.5 of 40. Even there the text needs 45 lines, so it stays too tall and only
    // the floor ends the shrinking.
    TextLayout l = TextLayout::Make(measure, text, Font{40, false}, 100, 20, 0.5f);
    EXPECT_FLOAT_EQ(l.font.size, 20);
}
