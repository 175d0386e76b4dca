/*
 * Converts between UTF-8, UTF-16 and code points, and builds trimming, counting, cutting and
 * lower-casing on top of that. Most functions walk the text through decode_utf8_next, which moves
 * the caller's index by one character or one broken sequence, so they agree on where characters
 * begin and end. Validation has its own faster scan, and lower-casing uses it to choose between
 * ICU's UTF-8 and UTF-16 routines. Apart from one ICU case map, opened once and then reused, no
 * state is kept between calls.
 */
#include "text/text.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace larkpen {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}  // namespace

// The caller must ensure i < s.size(), since the first byte is read without a check. The lead byte
// fixes the length and the range allowed for the second byte, which rules out overlong forms,
// surrogates and values above U+10FFFF.
char32_t decode_utf8_next(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t length;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    c = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    c = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    ++i;
    return kInvalidCodePoint;
  }
  size_t k = 1;
  for (; k < length; ++k) {
    if (i + k >= s.size()) break;
    unsigned char b = byte(i + k);
    unsigned char lo = k == 1 ? low : 0x80;
    unsigned char hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) break;
    c = (c << 6) | (b & 0x3F);
  }
  // On failure `k` counts only the bytes accepted so far, so the offending byte starts the next
  // call. F0 9F 98 at the end of the text advances by three and yields one invalid result.
  i += k;
  return k == length ? c : kInvalidCodePoint;
}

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

namespace {

// The start of the code point that ends at `end` (exclusive), for trimming
// from the back; -1 when the bytes before `end` are not a valid code point.
size_t previous_start(std::string_view s, size_t end) {
  // Needs end > 0. It steps back over continuation bytes, at most four bytes in all, the longest
  // UTF-8 sequence; the caller must decode from the result to learn whether it is a real
  // character.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  for (size_t i = 0; i < bytes.size();) {
    char32_t c = decode_utf8_next(bytes, i);
    out += c == kInvalidCodePoint ? kReplacement : c;
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string_view trim_white_space_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t next = i;
    char32_t c = decode_utf8_next(text, next);
    // Broken bytes count as content, so trimming stops at them and leaves them in the text.
    if (c == kInvalidCodePoint || !is_white_space(c)) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t start = previous_start(text, end);
    size_t next = start;
    char32_t c = decode_utf8_next(text, next);
    // The decoded character must reach exactly to `end`. For a space followed by a stray 80, the
    // step back lands on the space, which decodes to one byte and stops short of `end`, so nothing
    // is cut.
    if (c == kInvalidCodePoint || next != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

bool is_blank(std::string_view text) { return trim_white_space_start(text).empty(); }

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
  while (p < end) {
    // Runs of ASCII, most of a note's text, are passed over sixteen bytes at a time.
    uint64_t words[2];
    // A byte is ASCII when its top bit is clear, so one mask over both words tests all sixteen.
    // The memcpy allows loading from an unaligned address.
    while (end - p >= 16 && (std::memcpy(words, p, 16), ((words[0] | words[1]) & 0x8080808080808080ULL) == 0)) {
      p += 16;
    }
    // Runs of three-byte characters (most CJK text) one word load each: a
    // lead of 1110xxxx but neither E0 nor ED, then two continuation bytes.
    uint32_t word;
    // The masks expect the lead in the lowest byte of the word, as on a little-endian machine: E4
    // B8 AD passes and moves on by three. E0 and ED are left to the code below because their
    // second byte has a narrower range. The load reads four bytes, so a character ending the text
    // also goes there.
    while (end - p >= 4 && (std::memcpy(&word, p, 4), (word & 0xC0C0F0) == 0x8080E0) && (word & 0x0F) != 0 &&
           (word & 0x0F) != 0x0D) {
      p += 3;
    }
    if (p == end) break;
    unsigned char b0 = *p;
    if (b0 < 0x80) {
      ++p;
      continue;
    }
    // The shortest form only, no surrogates, nothing above U+10FFFF.
    size_t left = static_cast<size_t>(end - p);
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (left < 2 || !continuation(p[1])) return false;
      p += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      if (left < 3 || !continuation(p[1]) || !continuation(p[2])) return false;
      if ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] > 0x9F)) return false;
      p += 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return false;
      if ((b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] > 0x8F)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    size_t start = i;
    char32_t c = decode_utf8_next(bytes, i);
    if (c == kInvalidCodePoint) {
      append_utf8(out, kReplacement);
    } else {
      // Valid sequences are copied as the original bytes, with no need to encode them again.
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // No sequence yields more UTF-16 units than it has bytes, so this reservation is enough.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = decode_utf8_next(text, i);
    if (c == kInvalidCodePoint) c = kReplacement;
    if (c >= 0x10000) {
      // The 20 bits left after the subtraction are split in two halves: U+1F600 becomes F600,
      // giving D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner, including a high one at the very end, has no UTF-8 form.
      c = kReplacement;
    }
    append_utf8(out, c);
  }
  return out;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal takes its length from `a` alone and would read
  // past a shorter `b`.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool ends_with_ascii_ci(std::string_view text, std::string_view suffix) {
  // The length test comes first, since the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && equals_ascii_ci(text.substr(text.size() - suffix.size()), suffix);
}

// Tries the cheapest route first: plain ASCII, then ICU directly on valid UTF-8, then ICU through
// UTF-16 for broken input or when the direct route fails.
std::string to_lower_full(std::string_view text) {
  bool ascii = true;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return ascii_lowercase(text);
  if (is_valid_utf8(text)) {
    // ICU maps UTF-8 in place of a round trip through UTF-16, which is most
    // of the note search's time on text that is not pure ASCII.
    UErrorCode status = U_ZERO_ERROR;
    // Initialized once, even with several threads calling; if opening fails it stays null, and
    // every later call takes the UTF-16 route.
    static UCaseMap* const root_case_map = ucasemap_open("", 0, &status);
    if (root_case_map != nullptr) {
      // Lower-casing can lengthen text: İ takes two bytes and its mapping three. The slack usually
      // spares a second pass.
      std::string out(text.size() + 16, '\0');
      for (;;) {
        status = U_ZERO_ERROR;
        int32_t length = ucasemap_utf8ToLower(root_case_map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                              static_cast<int32_t>(text.size()), &status);
        // On overflow ICU reports the length it needs, so the retry has room for the whole result
        // and a terminator.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
          out.resize(static_cast<size_t>(length) + 1);
          continue;
        }
        if (U_FAILURE(status)) break;
        out.resize(static_cast<size_t>(length));
        return out;
      }
    }
  }
  // Broken sequences become U+FFFD here, so the result is valid UTF-8 even when the input was not.
  std::u16string source = utf8_to_utf16(text);
  std::vector<UChar> lowered(source.size() + 16);
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale ("") gives the language-independent full mapping.
    int32_t length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()),
                                  reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()),
                                  "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.resize(static_cast<size_t>(length) + 1);
      continue;
    }
    // If ICU fails here too, the text comes back unchanged, not lower-cased.
    if (U_FAILURE(status)) return std::string(text);
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(lowered.data()),
                                             static_cast<size_t>(length)));
  }
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    // Only the advance of `i` matters; a broken sequence counts as one character.
    decode_utf8_next(text, i);
    ++count;
  }
  return count;
}

std::string truncate_chars(std::string_view text, size_t count) {
  size_t i = 0;
  // Stepping by whole sequences keeps the cut from splitting a character. Broken bytes are kept as
  // they are, each sequence using up one of `count`.
  for (size_t taken = 0; taken < count && i < text.size(); ++taken) decode_utf8_next(text, i);
  return std::string(text.substr(0, i));
}

}  // namespace larkpen
