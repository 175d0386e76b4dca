// Large answers that the page already holds. A command without page
// arguments that answers the same large text as last time (the vault
// listing the page asks for every few seconds) goes back as the token of
// the value the page kept, so neither the main loop nor the page handles
// the same megabyte again. The page names the value it holds with each
// call; only that very value's token is ever sent back, so a page that was
// reloaded, or kept another answer meanwhile, gets the whole text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/call.h"
#include "commands/page_protocol.h"

namespace larkpen {

class AnswerReuse {
 public:
  // Answers below this size cost less to send than to keep.
  static constexpr size_t kMinKeptSize = 64 * 1024;

  // The name under which a call's answer may be kept: the command's, for a
  // call without arguments or channels; empty for any other call.
  static std::string kept_key(const Envelope& call);

  // How one answer goes back, for the call's kept key and the token of the
  // value the page holds for it (0: none). Keeps the text it sends.
  Reuse decide(const std::string& key, uint64_t held, const Answer& answer);

  // A new page holds nothing.
  void clear() { m_kept.clear(); }

 private:
  struct Kept {
    uint64_t token = 0;
    std::string text;
  };
  std::unordered_map<std::string, Kept> m_kept;
  uint64_t m_last_token = 0;
};

}  // namespace larkpen
