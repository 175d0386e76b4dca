// UTF-8 helpers of the network layer.
#pragma once

#include <string>
#include <string_view>

namespace larkpen::net {

void append_utf8(std::string& out, char32_t c);
// Each maximal invalid subsequence becomes one U+FFFD.
std::u32string decode_utf8(std::string_view bytes);
std::string encode_utf8(std::u32string_view text);
// The bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace larkpen::net
