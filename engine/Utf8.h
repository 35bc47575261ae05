#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::utf8 {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one code point at text[pos]; advances pos by its length. Malformed
// bytes decode to U+FFFD and advance by one byte.
char32_t Next(std::string_view text, size_t& pos);
void Append(std::string& out, char32_t cp);
bool IsValid(std::string_view text);
// Replaces every malformed sequence with U+FFFD.
std::string Repair(std::string_view text);
size_t CountCodePoints(std::string_view text);
// Byte length of the first n code points.
size_t PrefixBytes(std::string_view text, size_t n);
std::string_view Prefix(std::string_view text, size_t n);
// C0 and C1 controls, DEL, and the line and paragraph separators.
bool IsControl(char32_t cp);
// White space as Unicode defines it (U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsWhiteSpace(char32_t cp);
// Removes leading and trailing Unicode white space.
std::string_view Trim(std::string_view text);
// Drops control characters and repairs malformed sequences.
std::string StripControls(std::string_view text);

}  // namespace engine::utf8
