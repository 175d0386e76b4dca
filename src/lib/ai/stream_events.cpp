/*
 * Translates stream events in both directions: parsed service data is classified into an event,
 * and an event is written as the JSON message for the page. The written form comes from one table,
 * which also produces the machine-readable description, so a change to a row reaches both.
 * Classification works from its own list of service type names and drops whatever it does not
 * recognise.
 */
#include "ai/stream_events.h"

#include "json/writer.h"

namespace larkpen::ai {

namespace {

// Each kind's "type" and its own member, if any, with that member's shape:
// the one declaration that both the writer and the description read.
struct EventForm {
  AiStreamEvent::Kind kind;
  std::string_view type;
  std::string_view member;
  std::string_view shape;
};

// An empty member means the message carries "type" alone. A kind added to the enum needs a row
// here, or form_of cannot find it.
constexpr EventForm kForms[] = {
    {AiStreamEvent::Kind::Started, "started", "", ""},
    {AiStreamEvent::Kind::Delta, "delta", "text", "string"},
    {AiStreamEvent::Kind::Thinking, "thinking", "text", "string"},
    {AiStreamEvent::Kind::Completed, "completed", "response", "any"},
    {AiStreamEvent::Kind::Error, "error", "message", "string"},
};

const EventForm& form_of(AiStreamEvent::Kind kind) {
  for (const EventForm& form : kForms) {
    if (form.kind == kind) return form;
  }
  // Reached only for a kind without a row, which would then be written as "started".
  return kForms[0];
}

}  // namespace

std::string write_ai_stream_event(const AiStreamEvent& event) {
  const EventForm& form = form_of(event.kind);
  json::Writer w;
  w.begin_object();
  w.key("type");
  w.string(form.type);
  if (!form.member.empty()) {
    w.key(form.member);
    if (event.kind == AiStreamEvent::Kind::Completed) {
      // The response is JSON already and is written as a value; passing it as a string would quote
      // it.
      w.value(event.response);
    } else {
      w.string(event.text);
    }
  }
  w.end_object();
  return std::move(w).text();
}

// The delta row, for example, becomes {"type":"delta","fields":[{"key":"text","type":"string"}]},
// while started gets an empty "fields" array.
void write_ai_stream_event_shape(json::Writer& w) {
  w.begin_array();
  for (const EventForm& form : kForms) {
    w.begin_object();
    w.key("type");
    w.string(form.type);
    w.key("fields");
    w.begin_array();
    if (!form.member.empty()) {
      w.begin_object();
      w.key("key");
      w.string(form.member);
      w.key("type");
      w.string(form.shape);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  w.end_array();
}

std::optional<AiStreamEvent> classify_ai_stream_event(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const json::Value* type = value.find("type");
  if (type == nullptr || !type->is_string()) return std::nullopt;
  const std::string& name = type->as_string();
  // Gives a pointer into value, or null when the member is missing or not a string; a known event
  // name then falls through to the final nullopt.
  auto string_member = [&](std::string_view member) -> const std::string* {
    const json::Value* found = value.find(member);
    return found != nullptr && found->is_string() ? &found->as_string() : nullptr;
  };
  if (name == "response.output_text.delta") {
    if (const auto* text = string_member("delta")) return AiStreamEvent::delta(*text);
  } else if (name == "response.reasoning_text.delta" || name == "response.reasoning_summary_text.delta") {
    if (const auto* text = string_member("delta")) return AiStreamEvent::thinking(*text);
  } else if (name == "response.completed") {
    if (const json::Value* response = value.find("response")) return AiStreamEvent::completed(*response);
  } else if (name == "error") {
    if (const auto* message = string_member("error")) return AiStreamEvent::error(*message);
  }
  return std::nullopt;
}

}  // namespace larkpen::ai
