/*
 * Converts between UTF-8 bytes and code points, and builds the filters for names and labels on top
 * of that. Decode is the one strict judge of a sequence. Next wraps it for callers that must keep
 * moving, so counting, cutting, trimming and repairing agree on where a character begins even in
 * malformed input. IsValid and DropUnsafe call Decode directly, because after Next a bad byte
 * looks the same as a real U+FFFD.
 */
#include "text/Utf8.h"

namespace text::utf8 {

// The first byte is read unchecked, so pos must be below s.size().
size_t Decode(std::string_view s, size_t pos, char32_t& out) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
        out = c;
        return 1;
    }
    size_t len = 0;
    char32_t cp = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so those
    // bytes, like a stray continuation byte, leave len at 0.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    if (len == 0 || pos + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[pos + k]);
        if (!IsContinuation(cc)) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 AF gathers to 0x2F, which fits in one
    // byte, and is refused here.
    bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

char32_t Next(std::string_view s, size_t& pos) {
    char32_t cp = Replacement;
    size_t len = Decode(s, pos, cp);
    // Stepping one byte after a failure guarantees progress; a cut-off E2 82 therefore gives two
    // replacements.
    pos += len ? len : 1;
    return cp;
}

void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValid(std::string_view s) {
    for (size_t pos = 0; pos < s.size();) {
        char32_t cp;
        size_t len = Decode(s, pos, cp);
        if (len == 0) return false;
        pos += len;
    }
    return true;
}

std::string Repair(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) Append(out, Next(s, pos));
    return out;
}

size_t CountCodePoints(std::string_view s) {
    size_t pos = 0, n = 0;
    while (pos < s.size()) {
        Next(s, pos);
        ++n;
    }
    return n;
}

// Stops at the end of the text, so an n beyond its length gives the whole size.
size_t PrefixBytes(std::string_view s, size_t n) {
    size_t pos = 0;
    while (n > 0 && pos < s.size()) {
        Next(s, pos);
        --n;
    }
    return pos;
}

std::string_view Prefix(std::string_view s, size_t n) { return s.substr(0, PrefixBytes(s, n)); }

bool IsControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

bool IsHiddenFormat(char32_t cp) {
    if (cp < 0xAD) return false;
    return cp == 0xAD || cp == 0x061C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) ||
           cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0x1D173 && cp <= 0x1D17A) || cp == 0xE0001 ||
           (cp >= 0xE0020 && cp <= 0xE007F);
}

bool IsWhiteSpace(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// The result is a view into the caller's bytes and must not outlive them. Text of white space
// alone gives an empty view.
std::string_view Trim(std::string_view s) {
    size_t start = 0;
    while (start < s.size()) {
        size_t pos = start;
        if (!IsWhiteSpace(Next(s, pos))) break;
        start = pos;
    }
    // Scan forward, remembering where the last non-space ends.
    size_t end = start, pos = start;
    while (pos < s.size()) {
        char32_t cp = Next(s, pos);
        if (!IsWhiteSpace(cp)) end = pos;
    }
    return s.substr(start, end - start);
}

std::string StripControls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        char32_t cp = Next(s, pos);
        // A malformed byte arrives here as U+FFFD, which is not unsafe, so it stays visible in the
        // result.
        if (!IsUnsafe(cp)) Append(out, cp);
    }
    return out;
}

std::string DropUnsafe(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        char32_t cp;
        size_t len = Decode(s, pos, cp);
        if (len == 0) {
            ++pos;
            continue;
        }
        if (!IsUnsafe(cp)) out.append(s.substr(pos, len));
        pos += len;
    }
    return out;
}

}  // namespace text::utf8
