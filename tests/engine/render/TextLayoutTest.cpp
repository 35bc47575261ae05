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

bool ValidUtf8Boundary(const std::string& s) {
    return s.empty() || (static_cast<unsigned char>(s[0]) & 0xC0) != 0x80;
}
}  // namespace

TEST(TextLayoutTest, TextBreaksAtSpacesToFitTheWidth) {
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
    TextLayout l = TextLayout::Make(measure, text, Font{40, false}, 300, 100);
    EXPECT_LT(l.font.size, 40);
    EXPECT_LE(l.height, 100);
}

TEST(TextLayoutTest, ShrinkingStopsAtItsFloor) {
    std::string text(400, 'x');
    TextLayout l = TextLayout::Make(measure, text, Font{40, false}, 100, 20, 0.5f);
    EXPECT_FLOAT_EQ(l.font.size, 20);
}

TEST(TextLayoutTest, OneLineShrinksATooWideTextUntilItFits) {
    // 20 characters: 220 px at size 20, 176 px wide allows size 16.
    TextLayout l = TextLayout::MakeOneLine(measure, "abcdefghijklmnopqrst", Font{20, true}, 176, 0.7f);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0].text, "abcdefghijklmnopqrst");
    EXPECT_LE(l.width, 176.5f);
    EXPECT_GE(l.font.size, 14);
    EXPECT_FALSE(l.cut);
    EXPECT_TRUE(l.font.bold);
}

TEST(TextLayoutTest, OneLineCutsWithAnEllipsisOnceTheFontIsAtItsFloor) {
    // At the floor (size 10, 5.5 px a character) 66 px hold 12 characters:
    // eleven and the ellipsis.
    TextLayout l = TextLayout::MakeOneLine(measure, "Zoë Longnamed16chr", Font{20, true}, 66, 0.5f);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_FLOAT_EQ(l.font.size, 10);
    EXPECT_EQ(l.lines[0].text, "Zoë Longnam\u2026");
    EXPECT_TRUE(l.cut);
    EXPECT_LE(l.width, 66.5f);
}

TEST(TextLayoutTest, OneLineNeverCutsInsideACharacter) {
    struct Case {
        const char* text;
        const char* kept;  // what stays before the ellipsis with room for `room` code points
        int room;
    } cases[] = {
        // e + combining acute: the accent stays with its letter or both go.
        {"abe\u0301cdef", "ab", 4},
        {"abe\u0301cdef", "abe\u0301", 5},
        // A family joined by zero-width joiners is one character of five code points.
        {"a\U0001F468\u200D\U0001F469\u200D\U0001F467bcdef", "a", 5},
        {"a\U0001F468\u200D\U0001F469\u200D\U0001F467bcdef", "a\U0001F468\u200D\U0001F469\u200D\U0001F467", 7},
        // A flag is two regional letters; a thumbs-up keeps its skin tone.
        {"ab\U0001F1EB\U0001F1F7cdef", "ab", 4},
        {"a\U0001F44D\U0001F3FDbcdef", "a", 3},
        // A trailing space goes before the ellipsis.
        {"ab cdefgh", "ab", 4},
    };
    for (const Case& c : cases) {
        TextLayout l = TextLayout::MakeOneLine(measure, c.text, Font{20, false}, 11.0f * c.room, 1.0f);
        ASSERT_EQ(l.lines.size(), 1u) << c.text;
        EXPECT_EQ(l.lines[0].text, std::string(c.kept) + "\u2026") << c.text;
    }
}

TEST(TextLayoutTest, OneLineKeepsAShortTextAndTurnsLineBreaksIntoSpaces) {
    TextLayout l = TextLayout::MakeOneLine(measure, "Ann\nBob", Font{20, false}, 200);
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0].text, "Ann Bob");
    EXPECT_FLOAT_EQ(l.font.size, 20);
}

TEST(TextLayoutTest, CharacterEndsCoverMarksJoinersFlagsAndBrokenBytes) {
    using engine::render::NextCharacterEnd;
    const std::string accent = "e\u0301x";
    EXPECT_EQ(NextCharacterEnd(accent, 0), 3u);
    const std::string flags = "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA";  // two flags
    EXPECT_EQ(NextCharacterEnd(flags, 0), 8u);
    EXPECT_EQ(NextCharacterEnd(flags, 8), 16u);
    const std::string heart = "\u2764\uFE0F!";
    EXPECT_EQ(NextCharacterEnd(heart, 0), 6u);
    const std::string broken = "\xC3x";  // a lead byte without its continuation
    EXPECT_EQ(NextCharacterEnd(broken, 0), 1u);
    EXPECT_EQ(NextCharacterEnd(broken, 2), 2u);
}
