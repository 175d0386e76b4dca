// The messages of a streamed AI request on the page's channel, and how the
// data of a server-sent event becomes one of them.
#pragma once

#include <optional>
#include <string>

#include "json/value.h"
#include "json/writer.h"

namespace larkpen::ai {

struct AiStreamEvent {
  enum class Kind { Started, Delta, Thinking, Completed, Error };
  Kind kind = Kind::Started;
  std::string text;     // delta and thinking: the piece; error: the message
  json::Value response;  // completed

  static AiStreamEvent started() { return {Kind::Started, {}, {}}; }
  static AiStreamEvent delta(std::string text) { return {Kind::Delta, std::move(text), {}}; }
  static AiStreamEvent thinking(std::string text) { return {Kind::Thinking, std::move(text), {}}; }
  static AiStreamEvent completed(json::Value response) { return {Kind::Completed, {}, std::move(response)}; }
  static AiStreamEvent error(std::string message) { return {Kind::Error, std::move(message), {}}; }
};

// Compact JSON, "type" first, then the kind's own member.
std::string write_ai_stream_event(const AiStreamEvent& event);

// The events as data, for the command description: [{"type", "fields"}].
void write_ai_stream_event_shape(json::Writer& w);

// The event a parsed "data:" value stands for, or none for anything else.
// It never gives a started event.
std::optional<AiStreamEvent> classify_ai_stream_event(const json::Value& value);

}  // namespace larkpen::ai
