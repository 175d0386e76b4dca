#include "text/text.h"

#include <gtest/gtest.h>

namespace larkpen {
namespace {

TEST(Text, TrimsEveryWhiteSpaceCharacterAndNothingElse) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"  New folder \t\n", "New folder"},
      {"\u3000全角\u3000", "全角"},
      {"\u00A0\u2028x\u0085", "x"},
      {"\u200Bzero width\u200B", "\u200Bzero width\u200B"},  // not White_Space
      {"   ", ""},
      {"", ""},
      {"a b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
  EXPECT_TRUE(is_blank(" \u3000\t"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Text, LossyUtf8ReplacesEachBrokenSequence) {
  EXPECT_EQ(lossy_utf8("ok"), "ok");
  EXPECT_EQ(lossy_utf8("a\xFF" "b"), "a\uFFFD" "b");
  EXPECT_EQ(lossy_utf8("\xE6\x97"), "\uFFFD");           // cut inside one character
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_TRUE(is_valid_utf8("中文 😀"));
}

// Sequences of up to three bytes (every two-byte one, a sample of the rest),
// each once and twice over, and four-byte ones from every lead, alone and
// after fifteen ASCII bytes: valid exactly when decoding finds no broken
// character.
TEST(Text, ValidUtf8IsWhatDecodingAccepts) {
  auto decodes = [](std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      if (decode_utf8_next(s, i) == kInvalidCodePoint) return false;
    }
    return true;
  };
  for (const std::string prefix : {"", "abcdefghijklmno"}) {
    std::string s;
    for (uint32_t n = 0; n < (1u << 24); n += (n < (1u << 16) ? 1 : 37)) {
      s.assign(prefix);
      for (int shift : {16, 8, 0}) s += static_cast<char>(n >> shift);
      // Twice over, for the runs of three-byte characters.
      s += s.substr(prefix.size());
      for (size_t cut = prefix.size() + 1; cut <= s.size(); ++cut) {
        std::string_view part = std::string_view(s).substr(0, cut);
        ASSERT_EQ(is_valid_utf8(part), decodes(part)) << ::testing::PrintToString(std::string(part));
      }
    }
    for (int lead = 0xF0; lead <= 0xF7; ++lead) {
      for (int second = 0x80; second <= 0xC0; second += 4) {
        s = prefix + std::string{static_cast<char>(lead), static_cast<char>(second), '\x80', '\xBF'};
        ASSERT_EQ(is_valid_utf8(s), decodes(s)) << lead << " " << second;
      }
    }
  }
}

TEST(Text, Utf16RoundTrip) {
  std::string text = "Key 密钥 😀";
  EXPECT_EQ(utf8_to_utf16(text), u"Key 密钥 😀");
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, u'\xD800')), "\uFFFD");
}

TEST(Text, FullLowerCase) {
  EXPECT_EQ(to_lower_full("Banana"), "banana");
  EXPECT_EQ(to_lower_full("İ"), "i\u0307");
  EXPECT_EQ(to_lower_full("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(to_lower_full("ÄÖ"), "äö");
}

TEST(Text, TruncatesByCharacters) {
  std::string line;
  for (int i = 0; i < 200; ++i) line += "字";
  EXPECT_EQ(truncate_chars(line, 180).size(), 540u);
  EXPECT_EQ(char_count(truncate_chars(line, 180)), 180u);
  EXPECT_EQ(truncate_chars("abc", 0), "");
  EXPECT_EQ(truncate_chars("abc", 10), "abc");
  EXPECT_EQ(truncate_chars("a😀b", 2), "a😀");
}

}  // namespace
}  // namespace larkpen
