#include "net/TextRules.h"

#include "text/Utf8.h"

namespace net {

namespace utf8 = text::utf8;

std::string TextRules::CleanName(std::string_view text, std::size_t maxCharacters) {
    std::string clean = utf8::DropUnsafe(text);
    // Trimmed before the cut, so surrounding space never takes a character's
    // place, and after it, so the cut leaves no trailing space.
    std::string_view kept = utf8::Trim(utf8::Prefix(utf8::Trim(clean), maxCharacters));
    return std::string(kept);
}

bool TextRules::IsCleanName(std::string_view text, std::size_t maxCharacters) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t n = utf8::Decode(text, i, cp);
        if (n == 0 || utf8::IsUnsafe(cp)) return false;
        if (++count > maxCharacters) return false;
        i += n;
    }
    return true;
}

}  // namespace net
