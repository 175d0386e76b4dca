// UTF-8 decoding and encoding by code point, for the URL parser.
#pragma once

#include <string>
#include <string_view>

namespace larkpen::net {

void append_utf8(std::string& out, char32_t c);
// Each maximal invalid subsequence becomes one U+FFFD.
std::u32string decode_utf8(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);

}  // namespace larkpen::net
