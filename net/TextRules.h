#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace net {

// Cleans names that other members will see: control characters (C0, DEL,
// C1, the line and paragraph separators), the invisible characters that hide
// or reorder text (text/Utf8.h) and invalid UTF-8 are removed, surrounding
// white space trimmed, and the text cut to a number of characters without
// splitting one.
class TextRules {
public:
    static std::string CleanName(std::string_view text, std::size_t maxCharacters);
    // True when the text is valid UTF-8 of at most maxCharacters characters
    // and holds none of the characters CleanName removes.
    static bool IsCleanName(std::string_view text, std::size_t maxCharacters);
};

}  // namespace net
