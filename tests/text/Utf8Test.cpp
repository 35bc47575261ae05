/*
 * Checks the UTF-8 helpers against byte strings spelled out in hex, from decoding one character to
 * cleaning, counting and cutting whole strings. Decode reports a length, with 0 for bytes it
 * refuses, and hands the character back through its last argument. The later tests pin which
 * characters count as controls or hidden formatting, what cleaning leaves behind, and that a cut
 * falls between characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Utf8.h"

namespace utf8 = text::utf8;

namespace {

std::string Encoded(char32_t cp) {
    std::string s;
    utf8::Append(s, cp);
    return s;
}

}  // namespace

TEST(Utf8, DecodeAcceptsOnlyWellFormedShortestSequences) {
    struct Case {
        std::string bytes;
        size_t length;  // 0: refused
        char32_t cp;
    };
    // The accepted rows cover one to four bytes. C3 AB, for example, gives 3 * 64 + 0x2B = 0xEB,
    // and F4 8F BF BF is the highest code point there is.
    const std::vector<Case> cases = {
        {"A", 1, U'A'},
        {"\xC3\xAB", 2, 0xEB},
        {"\xE2\x80\xAE", 3, 0x202E},
        {"\xF0\x9F\x90\x8D", 4, 0x1F40D},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC0\xAF", 0, 0},          // overlong '/'
        {"\xE0\x80\xAF", 0, 0},      // overlong in three bytes
        {"\xF0\x80\x80\xAF", 0, 0},  // overlong in four bytes
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xE2\x80", 0, 0},          // cut short
        {"\xC3" "A", 0, 0},          // no continuation
        {"\x80", 0, 0},              // a lone continuation byte
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(utf8::Decode(c.bytes, 0, cp), c.length) << testing::PrintToString(c.bytes);
        if (c.length) EXPECT_EQ(cp, c.cp);
    }
    // Every code point round-trips through the encoder.
    for (char32_t cp : {U'\0', char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800), char32_t(0xFFFD),
                        char32_t(0x10000), char32_t(0x10FFFF)}) {
        // The samples sit around the places where the encoding grows by a byte, such as 0x7F and
        // 0x80, so a wrong limit shows as a wrong length or value.
        std::string s = Encoded(cp);
        char32_t back = 0;
        EXPECT_EQ(utf8::Decode(s, 0, back), s.size());
        EXPECT_EQ(back, cp);
    }
}

TEST(Utf8, ControlsAndHiddenFormatCharactersAreTheOnesNamed) {
    // The controls: C0, DEL, C1, and the separators that break a line.
    for (char32_t cp : {char32_t(0x00), char32_t(0x1F), char32_t(0x7F), char32_t(0x80), char32_t(0x9F),
                        char32_t(0x2028), char32_t(0x2029)})
        EXPECT_TRUE(utf8::IsControl(cp)) << std::hex << static_cast<unsigned>(cp);
    // The characters that reorder or hide text.
    for (char32_t cp : {0xAD, 0x61C, 0x180E, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                        0x202E, 0x2060, 0x2061, 0x2064, 0x2066, 0x2067, 0x2068, 0x2069, 0x206A, 0x206F, 0xFEFF,
                        0xFFF9, 0xFFFB, 0x1D173, 0x1D17A, 0xE0001, 0xE0020, 0xE007F}) {
        EXPECT_TRUE(utf8::IsHiddenFormat(cp)) << std::hex << static_cast<unsigned>(cp);
        EXPECT_TRUE(utf8::IsUnsafe(cp)) << std::hex << static_cast<unsigned>(cp);
        EXPECT_FALSE(utf8::IsControl(cp)) << std::hex << static_cast<unsigned>(cp);
    }
    // Their neighbours and ordinary text are neither.
    for (char32_t cp : {0x20, 0x41, 0xA0, 0xAC, 0xAE, 0xEB, 0x61B, 0x200A, 0x2010, 0x2027, 0x202F, 0x2065, 0x2070,
                        0xFE0F, 0xFEFE, 0xFFFC, 0xFFFD, 0x1F40D, 0x1D172, 0x1D17B, 0xE0000, 0xE0080})
        EXPECT_FALSE(utf8::IsUnsafe(char32_t(cp))) << std::hex << static_cast<unsigned>(cp);
}

TEST(Utf8, StrippingKeepsWhatIsSeenAndRepairsOrDropsBadBytes) {
    // "Ann" + RLO + "gnp.exe" would show as "Annexe.png".
    const std::string spoof = "Ann\xE2\x80\xAEgnp.exe";
    EXPECT_EQ(utf8::StripControls(spoof), "Anngnp.exe");
    EXPECT_EQ(utf8::DropUnsafe(spoof), "Anngnp.exe");
    // After the text come a zero-width space, a line feed, a stray FF and a four-byte character.
    // Both functions remove the space and the line feed; they differ on the FF, which becomes EF
    // BF BD in one and vanishes in the other.
    const std::string mixed = "Zo\xC3\xAB\xE2\x80\x8B\n\xFF\xF0\x9F\x90\x8D";
    EXPECT_EQ(utf8::StripControls(mixed), "Zo\xC3\xAB\xEF\xBF\xBD\xF0\x9F\x90\x8D") << "a bad byte shows as U+FFFD";
    EXPECT_EQ(utf8::DropUnsafe(mixed), "Zo\xC3\xAB\xF0\x9F\x90\x8D") << "a bad byte from outside is dropped";
}

TEST(Utf8, CountsAndPrefixesNeverSplitACharacter) {
    // Eight bytes but four characters, of 1, 2, 4 and 1 bytes. A prefix of 2 is therefore three
    // bytes long and a prefix of 3 is seven.
    const std::string s = "a\xC3\xAB\xF0\x9F\x90\x8D" "b";
    EXPECT_EQ(utf8::CountCodePoints(s), 4u);
    EXPECT_EQ(utf8::Prefix(s, 2), "a\xC3\xAB");
    EXPECT_EQ(utf8::Prefix(s, 3), "a\xC3\xAB\xF0\x9F\x90\x8D");
    EXPECT_EQ(utf8::Prefix(s, 9), s);
    EXPECT_TRUE(utf8::IsValid(s));
    EXPECT_TRUE(utf8::IsValid("\xEF\xBF\xBD")) << "a real U+FFFD is valid";
    EXPECT_FALSE(utf8::IsValid("a\xC3"));
    // Trimming goes beyond ASCII: U+3000 in front and U+00A0 behind are removed along with the
    // plain space and the tab.
    EXPECT_EQ(utf8::Trim("\xE3\x80\x80 Ann\xC2\xA0\t"), "Ann");
}
