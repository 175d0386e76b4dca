// Large answers that the page already holds. A command without page
// arguments that answers the same large text as last time (the vault
// listing the page asks for every few seconds) goes back as a mark naming
// the value the page kept, so neither the main loop nor the page handles
// the same megabyte again. The page says which value it holds with each
// call; only a mark for that very value is ever sent, so a page that was
// reloaded, or kept another answer meanwhile, gets the whole text.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace larkpen::shell {

class AnswerReuse {
 public:
  // Answers below this size cost less to send than to keep.
  static constexpr size_t kMinKeptSize = 64 * 1024;

  struct Decision {
    enum class Kind { Send, SendAndKeep, Again } kind = Kind::Send;
    uint64_t token = 0;  // the kept value's name, for SendAndKeep and Again
  };

  // For one success answer: `key` names the call (empty when it may not be
  // kept) and `held` the value that the page holds for that key (0: none).
  Decision decide(const std::string& key, uint64_t held, const std::string& text) {
    if (key.empty() || text.size() < kMinKeptSize) return {};
    auto& kept = m_kept[key];
    if (held != 0 && kept.token == held && kept.text == text) return {Decision::Kind::Again, held};
    kept.token = ++m_last_token;
    kept.text = text;
    return {Decision::Kind::SendAndKeep, kept.token};
  }

  void clear() { m_kept.clear(); }

 private:
  struct Kept {
    uint64_t token = 0;
    std::string text;
  };
  std::unordered_map<std::string, Kept> m_kept;
  uint64_t m_last_token = 0;
};

}  // namespace larkpen::shell
