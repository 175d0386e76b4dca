/*
 * Follows a page call from its text to its reply. read_envelope checks the invoke key and extracts
 * the name, arguments, channels and held token; route_page_call then picks the built-ins or the
 * commands by name; reply_text writes the answer as JSON. ChannelOrder numbers the messages of
 * each channel as they are sent, and settling a call turns those numbers into the marks its reply
 * carries. The tests take these stages one at a time, with the routing test also running real
 * command rows.
 */
#include "commands/page_protocol.h"

#include <gtest/gtest.h>

#include <optional>

#include "commands/command.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/test_app.h"

namespace larkpen {
namespace {

// The case texts below spell this key out, so a change here must be made there too.
constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

TEST(PageProtocol, AnEnvelopeNeedsTheInvokeKeyAndAName) {
  struct Case {
    const char* text;
    const char* error;  // null when the call is read
    const char* name = "";
    const char* arguments = "{}";
    std::vector<uint32_t> channels = {};
    uint64_t held = 0;
  };
  // The key is compared exactly: one capital letter or a missing last digit is refused. It is also
  // checked before the name, so {"cmd":5} is a refusal with an empty name, while a right key
  // without a usable name is malformed. Arguments, channels or a held token of the wrong type do
  // not fail the call; they fall back to {}, no channels and 0.
  const Case cases[] = {
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":"echo","args":{"value":[1]},"channels":[3,1]})", nullptr,
       "echo", R"({"value":[1]})", {3, 1}},
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":"echo"})", nullptr, "echo"},
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":"echo","args":[1],"channels":{}})", nullptr, "echo"},
      // Only whole numbers that fit a channel id count.
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","channels":[1,-2,1.5,"3",4294967296,4294967295]})",
       nullptr, "x", "{}", {1, 4294967295u}},
      // The token of the answer the page kept: a whole positive number, or none.
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":"list_entries","held":18446744073709551615})", nullptr,
       "list_entries", "{}", {}, 18446744073709551615u},
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","held":-3})", nullptr, "x"},
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","held":2.5})", nullptr, "x"},
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","held":"4"})", nullptr, "x"},
      {R"({"cmd":"echo","args":{}})", "Command echo not allowed by ACL"},
      {R"({"key":"0123456789abcdef0123456789abcdeF","cmd":"echo"})", "Command echo not allowed by ACL"},
      {R"({"key":"0123456789abcdef0123456789abcde","cmd":"echo"})", "Command echo not allowed by ACL"},
      {R"({"key":"","cmd":"plugin:window|destroy"})", "Command plugin:window|destroy not allowed by ACL"},
      {R"({"key":1,"cmd":"echo"})", "Command echo not allowed by ACL"},
      {R"({"cmd":5})", "Command  not allowed by ACL"},
      {"not json", "malformed page call: expected ident at line 1 column 2"},
      {"[]", "Command  not allowed by ACL"},
      {R"({"key":"0123456789abcdef0123456789abcdef"})", "malformed page call"},
      {R"({"key":"0123456789abcdef0123456789abcdef","cmd":["echo"]})", "malformed page call"},
  };
  // Arguments nested deeper than the reader goes say so.
  std::string deep = R"({"key":"0123456789abcdef0123456789abcdef","cmd":"echo","args":{"value":)" +
                     std::string(200, '[') + std::string(200, ']') + "}}";
  // The text before the brackets is 71 characters long, so column 198 is the 127th opening
  // bracket, already inside the two objects around it.
  auto too_deep = read_envelope(deep, kKey);
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().message, "malformed page call: recursion limit exceeded at line 1 column 198");
  for (const Case& c : cases) {
    auto envelope = read_envelope(c.text, kKey);
    if (c.error != nullptr) {
      ASSERT_FALSE(envelope.ok()) << c.text;
      EXPECT_EQ(envelope.error().message, c.error) << c.text;
      // A refused call has no envelope, so the field checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(envelope.ok()) << c.text << ": " << envelope.error().message;
    EXPECT_EQ(envelope->name, c.name) << c.text;
    EXPECT_EQ(json::write(envelope->arguments), c.arguments) << c.text;
    EXPECT_EQ(envelope->channels, c.channels) << c.text;
    EXPECT_EQ(envelope->held, c.held) << c.text;
  }
}

TEST(PageProtocol, CallsGoToTheBuiltInsOrTheCommandsAndAnUnknownNameIsRefused) {
  testing::TestApp test_app;
  // Builds a command body that returns a fixed text. The body holds only a string_view, which is
  // sound because each text passed in is a literal.
  auto answer = [](std::string_view value) { return [value] { return Result<std::string>(std::string(value)); }; };
  const std::vector<CommandRow> builtins = {sync_command("plugin:app|name", answer("built-in"))};
  // The second row is a decoy: a name starting with plugin: is not looked up among the commands,
  // so "never" must not come back.
  const std::vector<CommandRow> commands = {sync_command("echo", answer("command")),
                                            sync_command("plugin:app|version", answer("never"))};
  struct Case {
    const char* name;
    Answer expected;
  };
  // The prefix also decides the error. A plugin: name missing from the built-ins is "not allowed
  // by ACL", and another name missing from the commands is "not found".
  const Case cases[] = {
      {"echo", Answer::success(R"("command")")},
      {"plugin:app|name", Answer::success(R"("built-in")")},
      {"plugin:window|close", Answer::failure("Command plugin:window|close not allowed by ACL")},
      {"plugin:app|version", Answer::failure("Command plugin:app|version not allowed by ACL")},
      {"plugin:echo", Answer::failure("Command plugin:echo not allowed by ACL")},
      {"nope", Answer::failure("Command nope not found")},
      {"Echo", Answer::failure("Command Echo not found")},
  };
  for (const Case& c : cases) {
    std::optional<Answer> got;
    // The callback writes to got by reference. These rows are synchronous, so the answer is there
    // as soon as route_page_call returns.
    PageCall call{c.name, json::Value(json::Object{}), [&](Answer a) { got = std::move(a); }};
    route_page_call(builtins, commands, test_app.app(), call);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->ok, c.expected.ok) << c.name;
    EXPECT_EQ(got->text, c.expected.text) << c.name;
  }
}

TEST(PageProtocol, TheReplyCarriesTheAnswerAndTheMarksInTheCallsOrder) {
  struct Case {
    Answer answer;
    std::vector<ChannelMark> marks;
    const char* text;
    Reuse reuse = {};
  };
  // The answer's text is inserted as JSON, not quoted again. Marks keep the order given, 7 before
  // 2, and a count of 0 is still written. SendAndKeep adds the token as "keep", and Again sends
  // the token in place of the value. An error ignores the reuse decision, so its text still goes
  // out.
  const Case cases[] = {
      {Answer::success(R"({"a":[1,null]})"), {}, R"({"ok":true,"value":{"a":[1,null]},"marks":{}})"},
      {Answer::success("null"), {{7, 400}, {2, 0}}, R"({"ok":true,"value":null,"marks":{"7":400,"2":0}})"},
      {Answer::failure("没有 \"这个\"\n笔记"), {{1, 3}}, R"({"ok":false,"error":"没有 \"这个\"\n笔记","marks":{"1":3}})"},
      {Answer::success("[1]"), {}, R"({"ok":true,"value":[1],"keep":12,"marks":{}})", {Reuse::Kind::SendAndKeep, 12}},
      {Answer::success("[1]"), {{2, 1}}, R"({"ok":true,"again":12,"marks":{"2":1}})", {Reuse::Kind::Again, 12}},
      {Answer::failure("gone"), {}, R"({"ok":false,"error":"gone","marks":{}})", {Reuse::Kind::Again, 12}},
  };
  for (const Case& c : cases) EXPECT_EQ(reply_text(c.answer, c.marks, c.reuse), c.text);
}

// An error text is not always UTF-8 (a file name's own bytes, a library's
// message): the reply is JSON all the same, each broken sequence U+FFFD.
TEST(PageProtocol, AReplyIsJsonWhateverItsErrorTextHolds) {
  const std::vector<ChannelMark> marks{{3, 1}};
  // The bytes ff and fe are replaced one by one, while the cut-off pair E4 B8 at the end counts as
  // one broken sequence and gives a single U+FFFD.
  const std::string text = reply_text(Answer::failure("无法读取 /vault/\xff\xfe.md: \xE4\xB8"), marks);
  EXPECT_EQ(text, "{\"ok\":false,\"error\":\"无法读取 /vault/\xEF\xBF\xBD\xEF\xBF\xBD.md: \xEF\xBF\xBD\",\"marks\":{\"3\":1}}");
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(parsed->as_object().at("error").as_string(), "无法读取 /vault/\uFFFD\uFFFD.md: \uFFFD");
}

TEST(PageProtocol, MessagesAreNumberedPerChannelAndACallSettlesWithTheirCounts) {
  // next returns the number of the message about to go out, counted from 0 for each channel on its
  // own.
  ChannelOrder order;
  EXPECT_EQ(order.next(1), 0u);
  EXPECT_EQ(order.next(1), 1u);
  EXPECT_EQ(order.next(2), 0u);
  EXPECT_EQ(order.next(1), 2u);
  EXPECT_EQ(delivery_script(1, 2, R"({"index":2})"), R"(window.__larkpenDeliver(1,2,{"index":2}))");

  const std::vector<uint32_t> named = {1, 9, 2};
  // The marks follow the order in which the call named its channels, and each count is the number
  // of messages sent so far: 3, 0 and 1 here.
  auto marks = order.settle("burst", named);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].channel, 1u);
  EXPECT_EQ(marks[0].count, 3u);
  EXPECT_EQ(marks[1].channel, 9u);
  EXPECT_EQ(marks[1].count, 0u) << "a channel with no message yet";
  EXPECT_EQ(marks[2].count, 1u);
  EXPECT_EQ(order.next(1), 0u) << "the call's channels were released with it";

  const std::vector<uint32_t> listener = {5};
  order.next(5);
  // The listen command is the exception to the release: its channel goes on at 1 after one
  // message, until forget starts it again at 0.
  EXPECT_EQ(order.settle(kListenCommand, listener)[0].count, 1u);
  EXPECT_EQ(order.next(5), 1u) << "a listener's channel outlives its call";
  order.forget(5);
  EXPECT_EQ(order.next(5), 0u);
  order.next(3);
  // clear drops the counters without a call to settle.
  order.clear();
  EXPECT_EQ(order.next(3), 0u);
}

}  // namespace
}  // namespace larkpen
