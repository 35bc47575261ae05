#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 and the rules for text that other people see, shared by the engine
// (input fields, labels, the log) and the room service (nicknames, room
// names, identifiers), so a name is judged alike on both sides of the link.
namespace text::utf8 {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one well-formed sequence at text[pos] into cp and returns its
// length; returns 0 (cp untouched) for a malformed, overlong, surrogate or
// out-of-range sequence or one cut short by the end of the text.
size_t Decode(std::string_view text, size_t pos, char32_t& cp);
// Decodes one code point at text[pos]; advances pos by its length. Malformed
// bytes decode to U+FFFD and advance by one byte.
char32_t Next(std::string_view text, size_t& pos);
void Append(std::string& out, char32_t cp);
// Whether a byte continues a multi-byte sequence (10xxxxxx).
constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool IsValid(std::string_view text);
// Replaces every malformed sequence with U+FFFD.
std::string Repair(std::string_view text);
size_t CountCodePoints(std::string_view text);
// Byte length of the first n code points.
size_t PrefixBytes(std::string_view text, size_t n);
std::string_view Prefix(std::string_view text, size_t n);

// C0 and C1 controls, DEL, and the line and paragraph separators (which
// break a line as a newline does).
bool IsControl(char32_t cp);
// Invisible format characters that reorder or hide text: the bidirectional
// marks, embeddings, overrides and isolates (U+061C, U+200E, U+200F,
// U+202A..U+202E, U+2066..U+2069), the zero-width space, joiners and word
// joiner (U+200B..U+200D, U+2060), the invisible operators and deprecated
// format controls (U+2061..U+2064, U+206A..U+206F), the byte-order mark
// U+FEFF, the soft hyphen U+00AD, U+180E, the interlinear annotation marks
// (U+FFF9..U+FFFB), the musical format controls (U+1D173..U+1D17A) and the
// tag characters (U+E0001, U+E0020..U+E007F). A name holding one can show
// as another person's name, or as nothing.
bool IsHiddenFormat(char32_t cp);
// What never belongs in a name or a label: a control or a hidden format character.
inline bool IsUnsafe(char32_t cp) { return IsControl(cp) || IsHiddenFormat(cp); }

// White space as Unicode defines it (U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsWhiteSpace(char32_t cp);
// Removes leading and trailing Unicode white space.
std::string_view Trim(std::string_view text);
// Drops controls and hidden format characters and repairs malformed sequences.
std::string StripControls(std::string_view text);
// Drops controls, hidden format characters and malformed bytes (instead of
// repairing them): for text from another device, which has no business
// holding any of them.
std::string DropUnsafe(std::string_view text);

}  // namespace text::utf8
