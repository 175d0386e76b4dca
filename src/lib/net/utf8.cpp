// UTF-8 decoding with replacement and encoding, for the URL parser.
#include "net/utf8.h"

namespace larkpen::net {

// The branch on the size of `c` picks one to four bytes, the lead byte carrying the top bits and
// each later byte six more. U+20AC takes the third branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes UTF-8, each maximal invalid subsequence becoming one U+FFFD.
std::u32string decode_utf8(std::string_view bytes) {
  std::u32string out;
  size_t i = 0;
  // Reads past the end give 0, so the loop below may fetch a byte before it checks the bounds.
  auto byte = [&](size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
  while (i < bytes.size()) {
    unsigned b = byte(i);
    if (b < 0x80) {
      out += static_cast<char32_t>(b);
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    char32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) { length = 2; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) {
      length = 3; c = b & 0x0F;
      // A second byte below A0 after E0 would be an overlong form, and one above 9F after ED would
      // encode a surrogate.
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4; c = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out += 0xFFFD;
      ++i;
      continue;
    }
    size_t taken = 1;
    for (; taken < length; ++taken) {
      unsigned next = byte(i + taken);
      if (i + taken >= bytes.size() || next < low || next > high) break;
      c = (c << 6) | (next & 0x3F);
      // The narrowed range holds for the second byte only; later ones may be any continuation
      // byte.
      low = 0x80;
      high = 0xBF;
    }
    if (taken < length) {
      out += 0xFFFD;
      // The byte that broke the sequence is not skipped but decoded afresh: E2 82 41 gives U+FFFD,
      // then "A".
      i += taken;
      continue;
    }
    out += c;
    i += length;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace larkpen::net
