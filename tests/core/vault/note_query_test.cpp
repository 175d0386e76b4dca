// The search's first matching line, found through a needle of the query,
// is the one that lower-casing every line finds.
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <random>

#include "support/plain_reading.h"
#include "text/text.h"
#include "vault/note_query.h"

namespace larkpen {
namespace {

using testing::plain_first_match;

std::string describe(const std::optional<NoteMatch>& match) {
  return match ? std::to_string(match->line_number) + ":" + match->excerpt : "none";
}

std::optional<NoteMatch> first_match(std::string_view text, std::string_view query) {
  return NoteQuery(query).match(text);
}

// What the needles rest on: a character that lower-casing changes is cased,
// it lowers to cased or case-ignorable characters only, and only İ and the
// Kelvin sign lower to ASCII from outside it. The context-dependent final
// sigma is cased too.
TEST(NoteQuery, LowerCasingKeepsCaselessCharactersAndAsciiApart) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, c);
    UChar lowered[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t lowered_length = u_strToLower(lowered, 8, source, length, "", &status);
    ASSERT_TRUE(U_SUCCESS(status)) << c;
    if (lowered_length == length && u_strncmp(lowered, source, length) == 0) continue;
    ASSERT_TRUE(u_hasBinaryProperty(c, UCHAR_CASED)) << c;
    for (int32_t i = 0; i < lowered_length;) {
      UChar32 out;
      U16_NEXT(lowered, i, lowered_length, out);
      ASSERT_TRUE(u_hasBinaryProperty(out, UCHAR_CASED) || u_hasBinaryProperty(out, UCHAR_CASE_IGNORABLE)) << c;
      if (out < 0x80 && c >= 0x80) ASSERT_TRUE(c == 0x130 || c == 0x212A) << c;
    }
  }
  EXPECT_TRUE(u_hasBinaryProperty(0x3C2, UCHAR_CASED));
}

struct QueryCase {
  const char* name;
  std::string text;
  std::string query;
  std::string expected;  // "line:excerpt" or "none"
};

class Queries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Queries, FirstMatchingLine) {
  const auto& c = GetParam();
  EXPECT_EQ(describe(first_match(c.text, c.query)), c.expected);
  EXPECT_EQ(describe(plain_first_match(c.text, c.query)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Queries,
    ::testing::Values(
        QueryCase{"ascii_any_case", "one\r\n  Two ZANZIBAR  \r\nzanzibar", "Zanzibar", "2:Two ZANZIBAR"},
        QueryCase{"needle_line_that_fails_then_one_that_holds", "cafe\nCAFÉ au lait", "café", "2:CAFÉ au lait"},
        QueryCase{"han_needle_exact", "笔记\n新的笔记本", "笔记本", "2:新的笔记本"},
        QueryCase{"han_and_ascii", "计划 plan\n笔记 PLAN", "笔记 plan", "2:笔记 PLAN"},
        QueryCase{"kelvin_sign_lowers_to_k", "x\n\u212Aelvin", "kelvin", "2:\u212Aelvin"},
        QueryCase{"dotted_capital_i_lowers_to_i_and_a_dot", "x\n\u0130", "i", "2:\u0130"},
        QueryCase{"dotted_capital_i_is_not_plain_i", "\u0130stanbul", "istanbul", "none"},
        QueryCase{"dotted_capital_i_found_as_itself", "x\n\u0130stanbul", "\u0130STANBUL", "2:\u0130stanbul"},
        QueryCase{"greek_without_needle", "ΟΔΟΣ\nΣΑΣ ok", "σας", "2:ΣΑΣ ok"},
        QueryCase{"final_sigma_is_not_sigma", "ΟΔΟΣ", "οδοσ", "none"},
        QueryCase{"greek_with_ascii_run", "ΟΔΟΣ 12\nοδος 12", "οδος 12", "1:ΟΔΟΣ 12"},
        QueryCase{"carriage_return_inside_a_line", "a\rb\r\n", "a\rb", "1:a\rb"},
        QueryCase{"line_break_in_query", "a\nb", "a\nb", "none"},
        QueryCase{"last_line_without_end", "x\ny needle", "NEEDLE", "2:y needle"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts and queries made of the characters whose lower case is tricky, in
// every mix: the needle's way and the plain way find the same line.
TEST(NoteQuery, AgreesWithLowerCasingEveryLine) {
  const std::vector<std::string> pieces = {"a", "A", "k", "K", "\u212A", "i", "I", "\u0130", "\u0307", "Σ", "σ",
                                           "ς", "字", "é", "É", " ", "\n", "\r", "\r\n", "x", "\u3000", "ab"};
  std::mt19937 random(41);
  auto pick = [&](size_t most) {
    std::string out;
    for (size_t n = std::uniform_int_distribution<size_t>(1, most)(random); n > 0; --n) {
      out += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
    }
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text = pick(40);
    std::string query = pick(4);
    ASSERT_EQ(describe(first_match(text, query)), describe(plain_first_match(text, query)))
        << "text " << ::testing::PrintToString(text) << " query " << ::testing::PrintToString(query);
  }
}

}  // namespace
}  // namespace larkpen
