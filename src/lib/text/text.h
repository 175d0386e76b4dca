// Text helpers shared by the back end: UTF-8 and UTF-16 conversion, Unicode
// white space, full lower-casing and cutting text by characters. All of them
// are pure functions and safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkpen {

// Whether the code point has the Unicode White_Space property (U+3000 included).
bool is_white_space(char32_t c);

// Removes every White_Space character from both ends and nothing else.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Empty, or nothing but White_Space.
bool is_blank(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
// Decodes the code point at s[i] and advances i. An invalid sequence yields
// kInvalidCodePoint and advances over its maximal valid prefix (at least one
// byte), so a lossy decoder puts one U+FFFD per broken sequence.
char32_t decode_utf8_next(std::string_view s, size_t& i);
void append_utf8(std::string& out, char32_t c);
// Code points, each maximal invalid subsequence becoming one U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);

// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Conversions between UTF-8 and UTF-16; invalid input is replaced by U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// ASCII-only letter case, for protocol text (media types, header names,
// schemes, extensions) and names compared without ASCII case. Never the C
// library's: under a Turkish locale it leaves "I" as it is.
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);
bool equals_ascii_ci(std::string_view a, std::string_view b);
bool ends_with_ascii_ci(std::string_view text, std::string_view suffix);

// The Unicode full lower-case mapping, independent of any locale (İ becomes
// i + U+0307, a word-final capital sigma becomes ς).
std::string to_lower_full(std::string_view text);

// The number of code points.
size_t char_count(std::string_view text);

// The first `count` code points of the text (the whole text when shorter).
std::string truncate_chars(std::string_view text, size_t count);

}  // namespace larkpen
