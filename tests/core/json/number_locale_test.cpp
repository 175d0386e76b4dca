/*
 * Checks that JSON numbers parse to the expected double and print back as a fixed text, both under
 * a locale with a decimal comma and at the edges of the double range. Texts that must be accepted
 * go through one table helper that parses, compares and writes; texts that must be refused are
 * looped over apart and judged by their error message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"
#include "support/test_locale.h"

namespace larkpen {
namespace {

struct NumberCase {
  const char* text;
  double value;
  const char* written;
};

// Reads each text as a JSON number and writes it back.
void expect_numbers(std::initializer_list<NumberCase> cases) {
  for (const auto& c : cases) {
    auto value = json::parse(c.text);
    ASSERT_TRUE(value.ok()) << c.text << ": " << value.error().message;
    ASSERT_TRUE(value->is_number()) << c.text;
    EXPECT_EQ(value->as_number().floating, c.value) << c.text;
    // Equality holds between 0.0 and -0.0, so the sign needs its own check.
    EXPECT_EQ(std::signbit(value->as_number().floating), std::signbit(c.value)) << c.text;
    EXPECT_EQ(json::write(*value), c.written) << c.text;
  }
}

// The window's start-up puts the process under the user's locale; numbers in
// payloads, replies and failure texts must not follow its decimal comma.
TEST(JsonNumbers, ReadAndWriteTheSameUnderACommaDecimalLocale) {
  testing::ScopedLocale locale("de_DE", "ISO-8859-1");
  ASSERT_FALSE(locale.failure()) << *locale.failure();
  char printed[16];
  // Proves that the C library prints a comma now; without this the checks below could pass under
  // an unchanged locale.
  std::snprintf(printed, sizeof printed, "%.1f", 0.7);
  ASSERT_STREQ(printed, "0,7") << "the locale did not take effect";

  expect_numbers({{"0.7", 0.7, "0.7"}, {"1.5e3", 1500, "1500.0"}, {"-2.25", -2.25, "-2.25"},
                  {"1E-2", 0.01, "0.01"}, {"12345.678e-3", 12.345678, "12.345678"}});
  auto payload = json::parse(R"({"model":"m","temperature":0.7,"top_p":0.95})");
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ(json::write(*payload), R"({"model":"m","temperature":0.7,"top_p":0.95})");
  EXPECT_EQ(json::read<uint64_t>("2.5").error().message, "invalid type: floating point `2.5`, expected u64 at line 1 column 3");
}

TEST(JsonNumbers, BeyondADoubleFailsAndBelowItReadsAsZero) {
  // Value and exponent count together: 0.00001e313 is 1e308 and fits, while 0.00001e314 in the
  // list below is 1e309 and is refused.
  expect_numbers({{"1.7976931348623157e308", 1.7976931348623157e308, "1.7976931348623157e+308"},
                  {"0.00001e313", 1e308, "1e+308"},
                  {"120e306", 1.2e308, "1.2e+308"},
                  {"5e-324", 5e-324, "5e-324"},
                  {"1e-400", 0.0, "0.0"},
                  {"-1e-400", -0.0, "-0.0"},
                  {"1000e-330", 0.0, "0.0"},
                  {"0.0000000001e-320", 0.0, "0.0"},
                  {"0e99999", 0.0, "0.0"},
                  {"-0.000e-99999", -0.0, "-0.0"}});
  for (const char* text : {"1e400", "-1e400", "1.8e308", "0.00001e314", "0.05e310", "1e99999999999999999999"}) {
    auto value = json::parse(text);
    ASSERT_FALSE(value.ok()) << text;
    // rfind from position 0 is a starts-with test; the column that follows is left open.
    EXPECT_EQ(value.error().message.rfind("number out of range at line 1 column ", 0), 0u) << text;
  }
}

}  // namespace
}  // namespace larkpen
