// Which data values become channel messages, and how the messages are written.
#include <gtest/gtest.h>

#include "ai/stream_events.h"
#include "json/reader.h"

namespace larkpen::ai {
namespace {

// The message the data text gives, or "" for none.
std::string classified(const std::string& data) {
  auto value = json::parse(data);
  EXPECT_TRUE(value.ok()) << data;
  // A value that gives no event becomes "", which lets the table state "no message" in the same
  // column as the written texts.
  auto event = classify_ai_stream_event(value.value());
  return event ? write_ai_stream_event(*event) : "";
}

TEST(AiStreamEvents, ClassifyTable) {
  struct Case {
    const char* data;
    const char* message;
  };
  // Members of a completed response come out sorted at each level, and the last of two equal keys
  // wins: {"k":1,"k":2} gives {"k":2}. A null response still counts as completed, while an absent
  // one gives nothing. An error needs a string under "error"; a text under "message" or a nested
  // object is passed over.
  const Case cases[] = {
      {R"({"type":"response.output_text.delta","delta":"Hi"})", R"({"type":"delta","text":"Hi"})"},
      {R"({"type":"response.output_text.delta","delta":""})", R"({"type":"delta","text":""})"},
      {R"({"type":"response.output_text.delta","delta":5})", ""},
      {R"({"type":"response.output_text.delta"})", ""},
      {R"({"type":"response.reasoning_text.delta","delta":"想"})", R"({"type":"thinking","text":"想"})"},
      {R"({"type":"response.reasoning_summary_text.delta","delta":"s"})", R"({"type":"thinking","text":"s"})"},
      {R"({"type":"response.completed","response":{"z":1,"a":{"y":2,"b":3}}})",
       R"({"type":"completed","response":{"a":{"b":3,"y":2},"z":1}})"},
      {R"({"type":"response.completed","response":null})", R"({"type":"completed","response":null})"},
      {R"({"type":"response.completed"})", ""},
      {R"({"type":"response.completed","response":{"k":1,"k":2}})", R"({"type":"completed","response":{"k":2}})"},
      {R"({"type":"error","error":"配额不足"})", R"({"type":"error","message":"配额不足"})"},
      {R"({"type":"error","message":"only message"})", ""},
      {R"({"type":"error","error":{"message":"nested"}})", ""},
      {R"({"type":"response.created","response":{}})", ""},
      {R"({"type":7})", ""},
      {R"({"delta":"no type"})", ""},
      {R"(["type","error"])", ""},
      {R"("text")", ""},
  };
  // The input is printed on failure, since the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(classified(c.data), c.message) << c.data;
}

TEST(AiStreamEvents, WriterFormsOfEveryKind) {
  EXPECT_EQ(write_ai_stream_event(AiStreamEvent::started()), R"({"type":"started"})");
  EXPECT_EQ(write_ai_stream_event(AiStreamEvent::delta("a\"b\n")), R"({"type":"delta","text":"a\"b\n"})");
  EXPECT_EQ(write_ai_stream_event(AiStreamEvent::thinking("é")), "{\"type\":\"thinking\",\"text\":\"é\"}");
  EXPECT_EQ(write_ai_stream_event(AiStreamEvent::error("x")), R"({"type":"error","message":"x"})");
  // These keys are already in sorted order, so the response is expected back unchanged.
  auto completed = json::parse(R"({"id":"r","output":[]})").value();
  EXPECT_EQ(write_ai_stream_event(AiStreamEvent::completed(completed)),
            R"({"type":"completed","response":{"id":"r","output":[]}})");
}

// The description the page's types are checked against names each kind
// with the members the writer gives it.
TEST(AiStreamEvents, TheDescriptionHasTheWritersKindsAndMembers) {
  json::Writer w;
  write_ai_stream_event_shape(w);
  // The text is taken from the writer as an rvalue, so this is its last use. The comparison is
  // exact, which fixes the order of the kinds as well as their members.
  EXPECT_EQ(std::move(w).text(),
            R"([{"type":"started","fields":[]},)"
            R"({"type":"delta","fields":[{"key":"text","type":"string"}]},)"
            R"({"type":"thinking","fields":[{"key":"text","type":"string"}]},)"
            R"({"type":"completed","fields":[{"key":"response","type":"any"}]},)"
            R"({"type":"error","fields":[{"key":"message","type":"string"}]}])");
}

}  // namespace
}  // namespace larkpen::ai
