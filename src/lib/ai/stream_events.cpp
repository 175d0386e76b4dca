#include "ai/stream_events.h"

#include "json/writer.h"

namespace larkpen::ai {

std::string write_ai_stream_event(const AiStreamEvent& event) {
  json::Writer w;
  w.begin_object();
  w.key("type");
  switch (event.kind) {
    case AiStreamEvent::Kind::Started:
      w.string("started");
      break;
    case AiStreamEvent::Kind::Delta:
      w.string("delta");
      w.key("text");
      w.string(event.text);
      break;
    case AiStreamEvent::Kind::Thinking:
      w.string("thinking");
      w.key("text");
      w.string(event.text);
      break;
    case AiStreamEvent::Kind::Completed:
      w.string("completed");
      w.key("response");
      w.value(event.response);
      break;
    case AiStreamEvent::Kind::Error:
      w.string("error");
      w.key("message");
      w.string(event.text);
      break;
  }
  w.end_object();
  return std::move(w).text();
}

std::optional<AiStreamEvent> classify_ai_stream_event(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const json::Value* type = value.find("type");
  if (type == nullptr || !type->is_string()) return std::nullopt;
  const std::string& name = type->as_string();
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
