#include "net/TextRules.h"

#include <cstdint>

namespace net {
namespace {

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when invalid.
std::size_t DecodeOne(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length;
    std::uint32_t cp;
    if (c < 0x80) { codePoint = c; return 1; }
    if ((c & 0xE0) == 0xC0) { length = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { length = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { length = 4; cp = c & 0x07; }
    else return 0;
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    static const std::uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    codePoint = cp;
    return length;
}

bool IsControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string TextRules::CleanName(std::string_view text, std::size_t maxCharacters) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        std::size_t n = DecodeOne(text, i, cp);
        if (n == 0) { ++i; continue; }
        if (!IsControl(cp)) {
            if (count == maxCharacters) break;
            // Leading spaces are dropped here, trailing ones below.
            if (!(cp == ' ' && out.empty())) {
                out.append(text.substr(i, n));
                ++count;
            }
        }
        i += n;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool TextRules::IsCleanName(std::string_view text, std::size_t maxCharacters) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        std::size_t n = DecodeOne(text, i, cp);
        if (n == 0 || IsControl(cp)) return false;
        if (++count > maxCharacters) return false;
        i += n;
    }
    return true;
}

}  // namespace net
