/*
 * Checks the JSON reader and writer down to the exact wording of errors and the line and column
 * they name. Small structs get RecordInfo entries that tie JSON names to their members, and the
 * tests fill them in two ways: json::read goes straight from text and reports positions, while
 * json::parse followed by from_value works on a finished value and reports none. Many cases sit in
 * tables of a text and its expected message, with "<ok>" for success. The writer tests compare
 * whole output strings and parse some of them back.
 */
#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace larkpen {

// Two numbers and a string, declared in an order that differs from the order of their names, so
// tests can tell which of the two a step goes by.
struct TestUsage {
  uint64_t quota = 0;
  uint64_t used_today = 0;
  std::string reset;
};
// A single member, for the array form of one element and the singular "1 element" in its error.
struct TestToken {
  std::string session_token;
};
struct TestByte {
  uint8_t level = 0;
};
// A record within a record: usage is read by TestUsage's own entry, so an error there speaks of
// TestUsage and not of the envelope.
struct TestEnvelope {
  TestUsage usage;
  bool fresh = false;
};

// Specialisations must stand in a namespace that encloses the template and be seen before their
// first use, so these come ahead of the unnamed namespace. The name given here is the one that
// error texts show after "struct".
template <>
struct json::RecordInfo<TestUsage> {
  static constexpr std::string_view name = "TestUsage";
  // This order gives the places in the array form, so [5,0,"r"] fills quota, usedToday and reset,
  // and it is also the order in which the writer puts the members out.
  static constexpr auto members = std::make_tuple(json::member("quota", &TestUsage::quota),
                                                  json::member("usedToday", &TestUsage::used_today),
                                                  json::member("reset", &TestUsage::reset));
};
template <>
struct json::RecordInfo<TestToken> {
  static constexpr std::string_view name = "TestToken";
  static constexpr auto members = std::make_tuple(json::member("sessionToken", &TestToken::session_token));
};
template <>
struct json::RecordInfo<TestByte> {
  static constexpr std::string_view name = "TestByte";
  static constexpr auto members = std::make_tuple(json::member("level", &TestByte::level));
};
template <>
struct json::RecordInfo<TestEnvelope> {
  static constexpr std::string_view name = "TestEnvelope";
  static constexpr auto members =
      std::make_tuple(json::member("usage", &TestEnvelope::usage), json::member("fresh", &TestEnvelope::fresh));
};

namespace {

// Turns success into "<ok>" so that accepted and refused texts can share one table and a single
// comparison.
template <typename T>
std::string read_error(std::string_view text) {
  auto result = json::read<T>(text);
  return result.ok() ? "<ok>" : result.error().message;
}

struct Case {
  std::string text;
  std::string error;
};

TEST(JsonReader, MalformedTextsFailWithTheirPositions) {
  // A wrong character is reported at its own column, counted from 1, and a text that ran out at
  // its length: "nul" ends at column 3, while the x of "nulx" stands at 4. A number or escape that
  // is wrong as a whole is reported at its last character, so 1e400 gives 5. A newline starts the
  // next line and resets the column, as the last row shows. A byte order mark is not skipped.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
      {"[\n1,\n  x]", "expected value at line 3 column 3"},
  };
  for (const auto& c : cases) {
    auto result = json::parse(c.text);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error().message, c.error) << c.text;
  }
}

// The text at each place where the text can end, as the reference reading
// words it: a value read for a member or into a JSON value, and the value of
// an extra member, which is passed over rather than read.
TEST(JsonReader, EachEndOfTheTextHasItsOwnText) {
  struct Row {
    std::string text;
    std::string value;   // json::parse
    std::string record;  // a TestUsage record, whose "x" is an extra member
  };
  const std::string kValue = "EOF while parsing a value";
  const std::string kObject = "EOF while parsing an object";
  const std::string kList = "EOF while parsing a list";
  const std::string kString = "EOF while parsing a string";
  // The two expectations differ only inside the extra member x. When passed over, an object cut
  // after a comma is still an unfinished object, where parse already waits for a value; a number
  // cut short is invalid, where parse calls it the end of the text.
  const Row rows[] = {
      {"{", kObject, kObject},
      {R"({"a)", kString, kString},
      {R"({"a")", kObject, kObject},
      {R"({"a":)", kValue, kValue},
      {R"({"a":"r")", kObject, kObject},
      {R"({"a":"r",)", kValue, kValue},
      {R"({"a":"r", )", kValue, kValue},
      {"[", kList, kList},
      {"[1", kList, kList},
      {"[1,", kValue, kValue},
      {R"({"a":"x)", kString, kString},
      {R"({"a":"\)", kString, kString},
      {R"({"a":"\u00)", kString, kString},
      {R"({"a":"\ud800)", kString, kString},
      {R"({"a":"\ud800\)", kString, kString},
      {R"({"a":"\ud800\u)", kString, kString},
      {R"({"q":t)", kValue, kValue},
      {R"({"q":nul)", kValue, kValue},
      {R"({"q":-)", kValue, kValue},
      {R"({"q":1.)", kValue, kValue},
      {R"({"q":1e)", kValue, kValue},
      {R"({"q":1e+)", kValue, kValue},
      // Inside an extra member's value the rules of passing over apply.
      {R"({"x":{)", kObject, kObject},
      {R"({"x":{"k")", kObject, kObject},
      {R"({"x":{"k":)", kValue, kValue},
      {R"({"x":{"k":1)", kObject, kObject},
      {R"({"x":{"k":1,)", kValue, kObject},
      {R"({"x":[)", kList, kList},
      {R"({"x":[1)", kList, kList},
      {R"({"x":[1,)", kValue, kValue},
      {R"({"x":-)", kValue, "invalid number"},
      {R"({"x":1.)", kValue, "invalid number"},
      {R"({"x":1e)", kValue, "invalid number"},
      {R"({"x":[-)", kValue, "invalid number"},
  };
  // In the record, "a" names its string member reset and "q" its number
  // member quota; "x" stays an extra member.
  auto as_record = [](std::string text) {
    // Position 2 is the one-letter key after the brace and quote. The closing quote is part of the
    // test, so a text cut inside its key stays as it is.
    if (text.starts_with(R"({"a")")) text.replace(2, 1, "reset");
    if (text.starts_with(R"({"q")")) text.replace(2, 1, "quota");
    return text;
  };
  for (const auto& row : rows) {
    auto value = json::parse(row.text);
    // Each row is a single line cut at its end, so the expected column is simply the length of the
    // text.
    EXPECT_EQ(value.ok() ? "<ok>" : value.error().message,
              row.value + " at line 1 column " + std::to_string(row.text.size()))
        << row.text;
    // The longer key moves the end along: {"a":"x has 7 characters and {"reset":"x has 11, so the
    // column is taken from the rewritten text.
    std::string record = as_record(row.text);
    EXPECT_EQ(read_error<TestUsage>(record), row.record + " at line 1 column " + std::to_string(record.size()))
        << record;
  }
  // The array form of a record: each element, then the end of the array.
  EXPECT_EQ(read_error<TestUsage>("[5"), kList + " at line 1 column 2");
  // After the comma a second member is still due, so the end of the text is a missing value.
  // TestToken below has only one member, so there the comma itself is already too much.
  EXPECT_EQ(read_error<TestUsage>("[5,"), kValue + " at line 1 column 3");
  EXPECT_EQ(read_error<TestToken>(R"(["t")"), kList + " at line 1 column 4");
  EXPECT_EQ(read_error<TestToken>(R"(["t",)"), "trailing characters at line 1 column 5");
  EXPECT_EQ(read_error<TestUsage>(""), kValue + " at line 1 column 0");
}

// Passing over an extra member checks its form but builds nothing.
TEST(JsonReader, ExtraMembersArePassedOverByTheirOwnRules) {
  // An extra number is checked for form but not converted, so 1e999 passes here although parse
  // refuses 1e400 as out of range. The wording differs too: a comma before a closing bracket is
  // "expected value" here and "trailing comma" in parse.
  const Case cases[] = {
      {R"({"x":{"k":[1,{"d":null}],"e":"s"},"quota":5,"usedToday":0,"reset":"r"})", "<ok>"},
      {R"({"x":1e999,"quota":5,"usedToday":0,"reset":"r"})", "<ok>"},
      {R"({"x":[1,],"quota":5})", "expected value at line 1 column 9"},
      {R"({"x":{"k":1,},"quota":5})", "key must be a string at line 1 column 13"},
      {R"({"x":{"k":1 "j":2}})", "expected `,` or `}` at line 1 column 13"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":1.x})", "invalid number at line 1 column 8"},
      {R"({"x":1ex})", "invalid number at line 1 column 8"},
      {R"({"x":tx})", "expected ident at line 1 column 7"},
      {R"({"x":"\q"})", "invalid escape at line 1 column 8"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<TestUsage>(c.text), c.error) << c.text;
  std::string deep = R"({"x":)" + std::string(200, '[');
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // message begins with these words and leaves the position open.
  EXPECT_EQ(read_error<TestUsage>(deep).rfind("recursion limit exceeded", 0), 0u);
}

TEST(JsonReader, NestingBeyondTheLimitIsRefusedNotOverflowed) {
  // One level of recursion for each bracket could use up the stack at this depth, so the reader
  // has to stop at a fixed limit with an ordinary error. The 100 levels below show that the limit
  // leaves room for normal nesting.
  std::string deep(100000, '[');
  auto result = json::parse(deep);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.rfind("recursion limit exceeded at line 1 column", 0), 0u);
  std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(json::parse(fine).ok());
}

TEST(JsonReader, ReadsStringsEscapesAndSurrogatePairs) {
  auto value = json::parse("\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00中\"");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value->as_string(), "a\"\\/\b\f\n\r\té\xF0\x9F\x98\x80中");
}

TEST(JsonReader, RecordMemberTypesAndRanges) {
  // The largest u64 is 18446744073709551615; one more no longer fits an integer and is read as
  // floating point, so it fails by type and not by range. 5.0 and 5e0 fail the same way although
  // they are whole. Names match by exact case, so "Quota" is an extra member and no duplicate. A
  // scalar of the wrong type is reported at its last character, a sequence at its opening bracket.
  const Case cases[] = {
      {R"({"quota":5,"usedToday":0,"reset":"r"})", "<ok>"},
      {R"({"quota":18446744073709551615,"usedToday":0,"reset":"r"})", "<ok>"},
      {R"({"quota":18446744073709551616,"usedToday":0,"reset":"r"})",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 29"},
      {R"({"quota":5.0,"usedToday":0,"reset":"r"})", "invalid type: floating point `5.0`, expected u64 at line 1 column 12"},
      {R"({"quota":5e0,"usedToday":0,"reset":"r"})", "invalid type: floating point `5.0`, expected u64 at line 1 column 12"},
      {R"({"quota":-1,"usedToday":0,"reset":"r"})", "invalid value: integer `-1`, expected u64 at line 1 column 11"},
      {R"({"quota":"5","usedToday":0,"reset":"r"})", "invalid type: string \"5\", expected u64 at line 1 column 12"},
      {R"({"quota":null,"usedToday":0,"reset":"r"})", "invalid type: null, expected u64 at line 1 column 13"},
      {R"({"quota":[1],"usedToday":0,"reset":"r"})", "invalid type: sequence, expected u64 at line 1 column 10"},
      {R"({"quota":5,"usedToday":0,"reset":true})", "invalid type: boolean `true`, expected a string at line 1 column 37"},
      {R"({"quota":5,"usedToday":0})", "missing field `reset` at line 1 column 25"},
      {R"({"usedToday":0})", "missing field `quota` at line 1 column 15"},
      {R"({"quota":5,"quota":5,"usedToday":0,"reset":"r"})", "duplicate field `quota` at line 1 column 18"},
      {R"({"quota":5,"Quota":5,"usedToday":0,"reset":"r"})", "<ok>"},
      {R"({"x":{"deep":[1,{}]},"x":2,"quota":5,"usedToday":0,"reset":"r"})", "<ok>"},
      {R"([5,0,"r"])", "<ok>"},
      {R"([5,0])", "invalid length 2, expected struct TestUsage with 3 elements at line 1 column 5"},
      {R"([5,0,"r","extra"])", "trailing characters at line 1 column 10"},
      {R"("text")", "invalid type: string \"text\", expected struct TestUsage at line 1 column 6"},
      {R"(null)", "invalid type: null, expected struct TestUsage at line 1 column 4"},
      {"{\"quota\":5,\"usedToday\":0,\"reset\":\"r\"} \n ", "<ok>"},
      {R"({"quota":5,"usedToday":0,"reset":"r"}{})", "trailing characters at line 1 column 38"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<TestUsage>(c.text), c.error) << c.text;

  EXPECT_EQ(read_error<TestToken>(R"(["abc"])"), "<ok>");
  EXPECT_EQ(read_error<TestToken>(R"([])"), "invalid length 0, expected struct TestToken with 1 element at line 1 column 2");
  EXPECT_EQ(read_error<TestToken>(R"({"SessionToken":"a"})"), "missing field `sessionToken` at line 1 column 20");
  // A u8 ends at 255. The number is an integer, so this is an invalid value and not an invalid
  // type.
  EXPECT_EQ(read_error<TestByte>(R"({"level":300})"), "invalid value: integer `300`, expected u8 at line 1 column 12");
  // A null does not stand for an empty or absent record.
  EXPECT_EQ(read_error<TestEnvelope>(R"({"usage":null,"fresh":true})"),
            "invalid type: null, expected struct TestUsage at line 1 column 13");
}

TEST(JsonReader, RecordsFromValuesVisitMembersInNameOrder) {
  auto read = [](std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    // A parsed value no longer knows where its parts stood in the text, so these messages end
    // without a line and column.
    auto record = json::from_value<TestUsage>(value.value());
    return record.ok() ? std::string("<ok>") : record.error().message;
  };
  // "reset" sorts before "usedToday": the first bad member in name order fails.
  EXPECT_EQ(read(R"({"usedToday":"x","reset":1,"quota":2})"), "invalid type: integer `1`, expected a string");
  // Both usedToday and reset are missing, and the first in declared order is named; only members
  // that are present are visited by name.
  EXPECT_EQ(read(R"({"quota":1})"), "missing field `usedToday`");
  EXPECT_EQ(read(R"([1,2,"r"])"), "<ok>");
  EXPECT_EQ(read(R"([1,2])"), "invalid length 2, expected struct TestUsage with 3 elements");
  EXPECT_EQ(read(R"([1,2,"r",4])"), "invalid length 4, expected fewer elements in array");
  // The elements are read before the length is judged, so the bad second element is reported and
  // the surplus fourth is not. In the row above the first three are good, and the surplus one is
  // the error.
  EXPECT_EQ(read(R"([1,"x","r",4])"), "invalid type: string \"x\", expected u64");
  EXPECT_EQ(read(R"(7)"), "invalid type: integer `7`, expected struct TestUsage");
}

TEST(JsonWriter, WritesCompactlyWithExactEscapes) {
  TestUsage usage{7, 0, "tab\there \x1f \"q\" \\ / 中文 \x7f"};
  EXPECT_EQ(json::to_json(usage), "{\"quota\":7,\"usedToday\":0,\"reset\":\"tab\\there \\u001f \\\"q\\\" \\\\ / 中文 \x7f\"}");
  EXPECT_EQ(json::to_json(std::string("\b\f\n\r\x01")), "\"\\b\\f\\n\\r\\u0001\"");
  auto value = json::parse(R"({"b":1,"a":[true,null,-2,1.5,{"d":0,"c":"x"}]})");
  ASSERT_TRUE(value.ok());
  // Objects of a parsed value are written in name order at each level, whatever order the text
  // had: b came first and is written last. A record keeps its declared order instead.
  EXPECT_EQ(json::write(value.value()), R"({"a":[true,null,-2,1.5,{"c":"x","d":0}],"b":1})");
  EXPECT_EQ(json::to_json(std::optional<TestToken>()), "null");
  EXPECT_EQ(json::to_json(std::vector<TestToken>{{"a"}, {"b"}}), R"([{"sessionToken":"a"},{"sessionToken":"b"}])");
}

TEST(JsonWriter, WritesBytesThatAreNotUtf8AsReplacementCharacters) {
  struct Case {
    std::string text;
    const char* json;
  };
  // ED A0 80 would spell the surrogate U+D800, which UTF-8 does not allow; A0 cannot follow ED, so
  // each of the three bytes is replaced by itself. The quote and newline after them are still
  // escaped, so reading resumes right after the broken bytes.
  const Case cases[] = {
      {"ok \xff", "\"ok \xEF\xBF\xBD\""},
      // One U+FFFD for each broken sequence: a cut three-byte character, a lone continuation byte, an overlong form.
      {"\xE4\xB8 \x80 \xC0\xAF", "\"\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80\"\n", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\\\"\\n\""},
      {"中文 \xF0\x9F\x98\x80", "\"中文 \xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    std::string written = json::to_json(c.text);
    EXPECT_EQ(written, c.json);
    // The reader refuses bytes that are not UTF-8, so without the replacement our own output could
    // not be read back.
    EXPECT_TRUE(json::parse(written).ok()) << written;
  }
}

TEST(JsonValue, ByteArraysArePackedAndReadBackUnchanged) {
  auto value = json::parse("[0, 255, 17]");
  ASSERT_TRUE(value.ok());
  // An array whose elements are all integers from 0 to 255 is held as plain bytes; callers have to
  // expect a null pointer here for other arrays.
  ASSERT_NE(value->packed_bytes(), nullptr);
  EXPECT_EQ(*value->packed_bytes(), (std::vector<uint8_t>{0, 255, 17}));
  EXPECT_EQ(json::write(*value), "[0,255,17]");
  // An element of another kind turns the array back into plain elements.
  auto mixed = json::parse("[1, 2, 256, \"x\", 3]");
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(mixed->packed_bytes(), nullptr);
  // 1 and 2 had been read before 256 showed that the array cannot be packed, so this checks that
  // they survive the change in their places.
  EXPECT_EQ(json::write(*mixed), "[1,2,256,\"x\",3]");
  auto bytes = json::from_value<std::vector<uint8_t>>(*mixed);
  ASSERT_FALSE(bytes.ok());
  // Elements are converted in order, so 256 is reported and the string after it is not reached.
  EXPECT_EQ(bytes.error().message, "invalid value: integer `256`, expected u8");
}

}  // namespace
}  // namespace larkpen
