// The event-stream reader: blocks, data lines, UTF-8 across chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/sse_reader.h"

namespace larkpen::net {
namespace {

// Feeds literal chunks to SseReader and compares three things: the data values handed to the
// callback, the flow that feed returns, and the text that finish gives back. The table and the
// byte-by-byte test share one helper whose callback never stops. The stop and cap tests drive a
// reader directly, because they need the flow or the error of a single feed. Texts beyond ASCII
// are mostly written as byte escapes so that a chunk can end inside a character.
struct ReadOut {
  std::vector<std::string> data;
  std::string rest;
};

// The callback always answers Continue, and finish is called once after the last chunk, so rest
// holds the text that no blank line completed.
ReadOut read_all(const std::vector<std::string>& chunks) {
  SseReader reader;
  ReadOut out;
  for (const auto& chunk : chunks) {
    auto flow = reader.feed(chunk, [&](std::string_view data) {
      out.data.emplace_back(data);
      return SseFlow::Continue;
    });
    EXPECT_TRUE(flow.ok());
  }
  out.rest = reader.finish();
  return out;
}

struct Case {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> data;
  std::string rest;
};

TEST(SseReader, Table) {
  // A block ends only at two adjacent LF bytes. "\r\n\r\n" has a CR between them, so that row
  // yields no data and its whole text comes back as rest. Literals such as "\xFF" "b" are split
  // because b is a hex digit and would otherwise join the escape.
  const std::vector<Case> cases = {
      {"one block", {"data: {\"a\":1}\n\n"}, {"{\"a\":1}"}, ""},
      {"no blank after data", {"data:{\"a\":1}"}, {}, "data:{\"a\":1}"},
      {"blanks and tabs around data", {"data:\t {\"a\":1} \t\n\n"}, {"{\"a\":1}"}, ""},
      {"no space after colon", {"data:x\n\n"}, {"x"}, ""},
      {"leading blank and capital are not data", {" data: x\nData: y\n\n"}, {}, ""},
      {"other fields and comments ignored", {"event: delta\n: comment\nid: 3\ndata: z\n\n"}, {"z"}, ""},
      {"two data lines in order", {"data: 1\ndata: 2\n\n"}, {"1", "2"}, ""},
      {"done is passed over", {"data: [DONE]\n\ndata: after\n\n"}, {"after"}, ""},
      {"done only exact", {"data: [DONE] x\n\n"}, {"[DONE] x"}, ""},
      {"CR LF line endings inside a block", {"data: a\r\ndata: b\n\n"}, {"a", "b"}, ""},
      {"CR LF CR LF is no block", {"data: a\r\n\r\ndata: b\r\n\r\n"}, {}, "data: a\r\n\r\ndata: b\r\n\r\n"},
      {"blank line split across chunks", {"data: a\n", "\ndata: b\n", "\n"}, {"a", "b"}, ""},
      {"many blocks in one chunk", {"data: 1\n\ndata: 2\n\ndata: 3\n\nrest"}, {"1", "2", "3"}, "rest"},
      {"plain JSON body", {"{\"id\":", "\"r\"}\n"}, {}, "{\"id\":\"r\"}\n"},
      {"empty body", {}, {}, ""},
      {"ideographic space trimmed", {"data:\xE3\x80\x80x\xE3\x80\x80\n\n"}, {"x"}, ""},
      {"two-byte char split", {"data: \xC3", "\xA9\n\n"}, {"\xC3\xA9"}, ""},
      {"three-byte char split twice", {"data: \xE4", "\xBD", "\xA0\n\n"}, {"\xE4\xBD\xA0"}, ""},
      {"four-byte char split", {"data: \xF0\x9F", "\x98\x80\n\n"}, {"\xF0\x9F\x98\x80"}, ""},
      {"invalid byte becomes one replacement", {"data: a\xFF" "b\n\n"}, {"a\xEF\xBF\xBD" "b"}, ""},
      {"broken sequence is one replacement", {"data: \xE4\xBD" "b\n\n"}, {"\xEF\xBF\xBD" "b"}, ""},
      {"surrogate code is three replacements", {"data: \xED\xA0\x80\n\n"}, {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, ""},
      {"dangling start at the end", {"x\xE4\xBD"}, {}, "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    auto out = read_all(c.chunks);
    EXPECT_EQ(out.data, c.data) << c.name;
    EXPECT_EQ(out.rest, c.rest) << c.name;
  }
}

TEST(SseReader, StopDropsTheRestOfTheBlockAndTheBuffer) {
  SseReader reader;
  std::vector<std::string> seen;
  // "1" continues and "stop" ends the feed, so "3" in the same block, the finished block with "4"
  // and the text "partial" are all dropped. A stop is a successful result, not an error.
  auto flow = reader.feed("data: 1\ndata: stop\ndata: 3\n\ndata: 4\n\npartial", [&](std::string_view data) {
    seen.emplace_back(data);
    return data == "stop" ? SseFlow::Stop : SseFlow::Continue;
  });
  ASSERT_TRUE(flow.ok());
  EXPECT_EQ(flow.value(), SseFlow::Stop);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "stop"}));
  EXPECT_EQ(reader.finish(), "");
}

TEST(SseReader, TextWithoutBlankLinesIsCapped) {
  // "data: 0123456789" is 6 + 10 = 16 bytes and just fits the limit. Eight more without a blank
  // line make 24, so the second feed fails.
  SseReader reader(16);
  auto none = [](std::string_view) { return SseFlow::Continue; };
  ASSERT_TRUE(reader.feed("data: 0123456789", none).ok());
  auto over = reader.feed("abcdefgh", none);
  ASSERT_FALSE(over.ok());
  EXPECT_NE(over.error().message.find("上限"), std::string::npos);
}

TEST(SseReader, EveryByteAsItsOwnChunkGivesTheSameEvents) {
  const std::string stream = "data: {\"t\":\"\xE4\xBD\xA0\xE5\xA5\xBD\"}\n\nevent: x\ndata: \xF0\x9F\x98\x80\n\ntail";
  std::vector<std::string> bytes;
  // The count-and-character constructor makes a string of one byte, so every multi-byte character
  // in the stream is cut at each possible place.
  for (char c : stream) bytes.emplace_back(1, c);
  auto split = read_all(bytes);
  auto whole = read_all({stream});
  EXPECT_EQ(split.data, whole.data);
  EXPECT_EQ(split.rest, whole.rest);
  // Equal results could still be equally wrong, so the whole run is also checked against known
  // values. The assertion on the size guards the index below.
  ASSERT_EQ(whole.data.size(), 2u);
  EXPECT_EQ(whole.data[1], "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace larkpen::net
