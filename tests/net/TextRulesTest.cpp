#include <gtest/gtest.h>

#include "net/TextRules.h"

namespace net {
namespace {

TEST(TextRules, CleaningRemovesControlsAndBadBytesAndCutsByCharacters) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"Ann", 32, "Ann"},
        {"  Ann  ", 32, "Ann"},
        {"A\nn\tn\x7f", 32, "Ann"},
        {"\xc2\x9b" "Ann", 32, "Ann"},  // C1 control
        {"An\xffn", 32, "Ann"},  // invalid byte
        {"\xe2\x82", 32, ""},  // cut sequence
        {"Zo\xc3\xab", 3, "Zo\xc3\xab"},  // 3 characters, 4 bytes
        {"\xf0\x9f\x90\x8d\xf0\x9f\x90\x8d", 1, "\xf0\x9f\x90\x8d"},  // never half a character
        {"abcdef", 4, "abcd"},
        {"An\xe2\x80\xa8n", 32, "Ann"},  // U+2028: a control here as in the game
        {"Ann\xe2\x80\xaegnp.exe", 32, "Anngnp.exe"},  // U+202E would show it as "Annexe.png"
        {"\xe2\x81\xa6" "Bo\xe2\x81\xa9", 32, "Bo"},  // an isolate
        {"\xe2\x80\x8b\xe2\x80\x8d\xef\xbb\xbf", 32, ""},  // nothing visible at all
        {"\xe2\x80\x8b" "abcdef", 4, "abcd"},  // hidden characters take no character's place
        {"\xe3\x80\x80" "Ann\xc2\xa0", 32, "Ann"},  // Unicode white space is trimmed as in the game
    };
    for (const Case& c : cases) EXPECT_EQ(TextRules::CleanName(c.in, c.max), c.out) << c.in;
}

TEST(TextRules, ACleanNameIsValidShortAndFreeOfControls) {
    EXPECT_TRUE(TextRules::IsCleanName("SwitchMultiplayerTurn", 64));
    EXPECT_TRUE(TextRules::IsCleanName("Zo\xc3\xab", 3));
    EXPECT_FALSE(TextRules::IsCleanName("Zo\xc3\xab!", 3));
    EXPECT_FALSE(TextRules::IsCleanName("a\x01", 64));
    EXPECT_FALSE(TextRules::IsCleanName("\xc0\xaf", 64)) << "overlong encodings are invalid";
    EXPECT_FALSE(TextRules::IsCleanName("\xed\xa0\x80", 64)) << "surrogates are invalid";
    EXPECT_FALSE(TextRules::IsCleanName("Room\xe2\x80\xae", 64)) << "a right-to-left override";
    EXPECT_FALSE(TextRules::IsCleanName("a\xe2\x80\xa9", 64)) << "a paragraph separator";
}

}  // namespace
}  // namespace net
