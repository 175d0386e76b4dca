#include "commands/page_protocol.h"

#include "commands/router.h"
#include "json/reader.h"
#include "json/writer.h"

namespace larkpen {

namespace {

// Compared in time that does not depend on where the texts differ.
bool same_key(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return difference == 0;
}

std::vector<uint32_t> channel_ids(const json::Value* channels) {
  std::vector<uint32_t> ids;
  if (channels == nullptr || !channels->is_array()) return ids;
  for (const auto& channel : channels->as_array()) {
    if (channel.is_number() && channel.as_number().kind == json::Number::Kind::PositiveInteger &&
        channel.as_number().positive <= UINT32_MAX) {
      ids.push_back(uint32_t(channel.as_number().positive));
    }
  }
  return ids;
}

uint64_t held_token(const json::Value* held) {
  if (held == nullptr || !held->is_number() || held->as_number().kind != json::Number::Kind::PositiveInteger) return 0;
  return held->as_number().positive;
}

}  // namespace

std::string malformed_call_message() { return "malformed page call"; }

std::string not_allowed_message(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

Result<Envelope> read_envelope(std::string_view text, std::string_view invoke_key) {
  auto parsed = json::parse(text);
  // Says what is wrong with the text (as one nested too deep), which holds
  // no name to refuse.
  if (!parsed.ok()) return make_error(malformed_call_message() + ": " + parsed.error().message);
  const json::Value* key = parsed->find("key");
  const json::Value* name = parsed->find("cmd");
  bool named = name != nullptr && name->is_string();
  if (key == nullptr || !key->is_string() || !same_key(key->as_string(), invoke_key)) {
    // Only the shell's end of the bridge can post, and it adds the key; a
    // call without it is refused all the same.
    return make_error(not_allowed_message(named ? name->as_string() : ""));
  }
  if (!named) return make_error(malformed_call_message());
  Envelope envelope{name->as_string(), json::Object{}, channel_ids(parsed->find("channels")),
                    held_token(parsed->find("held"))};
  // Moved, not copied: a byte array can be large.
  auto& members = parsed->as_object();
  if (auto args = members.find("args"); args != members.end() && args->second.is_object()) {
    envelope.arguments = std::move(args->second);
  }
  return envelope;
}

void route_page_call(std::span<const CommandRow> builtins, std::span<const CommandRow> commands, App& app,
                     PageCall& call) {
  // The shell's own calls go through the same guarded dispatch as the
  // commands, so one that fails in any way is an error answer.
  if (call.name.starts_with("plugin:")) {
    if (!dispatch_command(builtins, app, call)) call.respond(Answer::failure(not_allowed_message(call.name)));
    return;
  }
  if (!dispatch_command(commands, app, call)) call.respond(Answer::failure(not_found_message(call.name)));
}

std::string reply_text(const Answer& answer, std::span<const ChannelMark> marks, Reuse reuse) {
  json::Writer out;
  out.begin_object();
  out.key("ok");
  out.boolean(answer.ok);
  if (answer.ok && reuse.kind == Reuse::Kind::Again) {
    out.key("again");
    out.unsigned_integer(reuse.token);
  } else if (answer.ok) {
    out.key("value");
    out.raw(answer.text);
    if (reuse.kind == Reuse::Kind::SendAndKeep) {
      out.key("keep");
      out.unsigned_integer(reuse.token);
    }
  } else {
    out.key("error");
    out.string(answer.text);
  }
  out.key("marks");
  out.begin_object();
  for (const ChannelMark& mark : marks) {
    out.key(std::to_string(mark.channel));
    out.unsigned_integer(mark.count);
  }
  out.end_object();
  out.end_object();
  return std::move(out).text();
}

std::string delivery_script(uint32_t channel, uint64_t sequence, std::string_view message) {
  return "window.__larkpenDeliver(" + std::to_string(channel) + "," + std::to_string(sequence) + "," +
         std::string(message) + ")";
}

std::vector<ChannelMark> ChannelOrder::settle(std::string_view name, std::span<const uint32_t> channels) {
  std::vector<ChannelMark> marks;
  for (uint32_t channel : channels) {
    auto count = m_counts.find(channel);
    marks.push_back({channel, count == m_counts.end() ? 0 : count->second});
    if (name != kListenCommand && count != m_counts.end()) m_counts.erase(count);
  }
  return marks;
}

}  // namespace larkpen
