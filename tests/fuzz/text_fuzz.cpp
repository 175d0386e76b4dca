// The text helpers and Base64 on any bytes: lossy decoding gives valid UTF-8
// and leaves valid text alone, UTF-16 round trips, trimming leaves no white
// space at either end, cutting by characters keeps whole characters, and
// Base64 decodes back to the bytes.
#include <cstdint>
#include <string>

#include "base/base64.h"
#include "fuzz_check.h"
#include "text/text.h"

using larkpen::fuzz::require;

namespace {

// A decoder separate from the library, so that base64_encode is not checked against its own
// tables. Each character adds six bits, and a byte is taken out once eight are waiting. "TWE="
// gives 'M' after W with four bits left, then 'a' after E with two left, which the '=' drops.
std::string base64_decode(std::string_view text) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    size_t index = kAlphabet.find(c);
    require(index != std::string_view::npos, "Base64 uses its alphabet only");
    // Bits already written out stay in the high part and fall off the unsigned shift; the mask
    // below hides them.
    bits = (bits << 6) | static_cast<uint32_t>(index);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

char32_t first_char(std::string_view text) {
  size_t i = 0;
  return larkpen::decode_utf8_next(text, i);
}

// The text must not be empty, or size() - 1 wraps around. Continuation bytes have the form
// 10xxxxxx, so for C3 A9 the loop steps back from A9 to C3 and decodes from there.
char32_t last_char(std::string_view text) {
  size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return first_char(text.substr(start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = larkpen::fuzz::as_text(data, size);

  std::string text = larkpen::lossy_utf8(bytes);
  require(larkpen::is_valid_utf8(text), "lossy decoding gives valid UTF-8");
  if (larkpen::is_valid_utf8(bytes)) require(text == bytes, "valid text is left alone");
  require(larkpen::encode_utf8(larkpen::decode_utf8_lossy(bytes)) == text, "both lossy decoders agree");
  // Compared with text, not bytes, since broken sequences don't survive the conversion.
  require(larkpen::utf16_to_utf8(larkpen::utf8_to_utf16(bytes)) == text, "UTF-16 round trips");
  require(larkpen::is_valid_utf8(larkpen::to_lower_full(text)), "lower-casing gives valid UTF-8");

  std::string_view trimmed = larkpen::trim_white_space(text);
  require(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size(),
          "trimming gives a part of the text");
  // Guards last_char, which needs at least one byte.
  if (!trimmed.empty()) {
    require(!larkpen::is_white_space(first_char(trimmed)) && !larkpen::is_white_space(last_char(trimmed)),
            "trimming leaves no white space at the ends");
  }
  require(larkpen::is_blank(text) == trimmed.empty(), "blank text trims to nothing");

  size_t count = larkpen::char_count(text);
  // Ranges from 0 to 16, tied to the input's size so that a run can be repeated: 40 bytes give 6,
  // 34 give 0.
  size_t limit = size % 17;
  std::string cut = larkpen::truncate_chars(text, limit);
  require(larkpen::is_valid_utf8(cut), "cutting keeps whole characters");
  require(larkpen::char_count(cut) == std::min(limit, count), "cutting keeps as many characters as asked");

  std::string encoded = larkpen::base64_encode(bytes);
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters, none give 0. This also
  // covers the padding's length, which base64_decode ignores by stopping at the first '='.
  require(encoded.size() == (size + 2) / 3 * 4, "Base64 has four characters per three bytes");
  require(base64_decode(encoded) == bytes, "Base64 decodes back to the bytes");
  return 0;
}
