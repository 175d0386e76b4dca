/*
 * Keeps one text per key and compares the next large answer with it in full, so equal size alone
 * never yields a token.
 */
#include "commands/answer_reuse.h"

namespace larkpen {

std::string AnswerReuse::kept_key(const Envelope& call) {
  bool bare = call.channels.empty() && call.arguments.is_object() && call.arguments.as_object().empty();
  return bare ? call.name : std::string();
}

Reuse AnswerReuse::decide(const std::string& key, uint64_t held, const Answer& answer) {
  if (key.empty() || !answer.ok || answer.text.size() < kMinKeptSize) return {};
  Kept& kept = m_kept[key];
  if (held != 0 && kept.token == held && kept.text == answer.text) return {Reuse::Kind::Again, held};
  // One counter serves all keys and clear() leaves it running, so a token from before a clear
  // never matches a later entry.
  kept.token = ++m_last_token;
  kept.text = answer.text;
  return {Reuse::Kind::SendAndKeep, kept.token};
}

}  // namespace larkpen
