// The bridge's wire format between the page and the shell, as plain
// functions the shell calls on its main thread.
//
// A call travels as one JSON text {key, cmd, args, channels, held}: the
// launch's invoke key, the command's name, its argument object, the channels
// its arguments name and the token of a large answer the page kept for this
// command, if any. The reply is one JSON text {ok, value | error, marks}:
// marks gives, for each of those channels, how many messages the shell sent
// on it before answering, so the page settles the call only after it has
// handled them, whichever of the two roads delivers first. Each channel
// message carries its sequence number, so the page holds one that comes
// early until the ones before it have been handled. A success reply whose
// text is the one the page kept carries "again" (the token) in place of the
// value; one the page should keep carries "keep" (its new token) beside it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "commands/call.h"
#include "commands/command.h"
#include "json/value.h"

namespace larkpen {

// The close listener's channel outlives the call that registers it.
inline constexpr std::string_view kListenCommand = "plugin:event|listen";

struct Envelope {
  std::string name;
  json::Value arguments;  // the call's object, or an empty one
  std::vector<uint32_t> channels;
  uint64_t held = 0;  // the token of the answer the page kept for this command (0: none)
};

// Reads one call's text. A call without the invoke key is refused as not
// allowed; one without a command
// name, or a text that is no JSON (nested too deep, say), is malformed. The
// error is the text the call is answered with.
Result<Envelope> read_envelope(std::string_view text, std::string_view invoke_key);

// The answer to a call the bridge could not read at all; a text that is no
// JSON gets the reader's failure after it.
std::string malformed_call_message();

// The answer to a built-in outside the page's grant, or to any call from a
// page that is not the app's own.
std::string not_allowed_message(std::string_view name);

// Sends a call to the shell's built-ins (names that begin with "plugin:") or
// to the commands, and answers a name that neither table knows.
void route_page_call(std::span<const CommandRow> builtins, std::span<const CommandRow> commands, App& app,
                     PageCall& call);

struct ChannelMark {
  uint32_t channel;
  uint64_t count;
};

// How a success answer goes back: whole, whole and kept by the page under a
// new token, or as the token of the value the page already holds.
struct Reuse {
  enum class Kind { Send, SendAndKeep, Again } kind = Kind::Send;
  uint64_t token = 0;
};

// The reply text for a call's answer.
std::string reply_text(const Answer& answer, std::span<const ChannelMark> marks, Reuse reuse = {});

// The script that hands one channel message (JSON text) to the page.
std::string delivery_script(uint32_t channel, uint64_t sequence, std::string_view message);

// How many messages went out on each channel: numbers each message, and
// gives a call's reply its marks.
class ChannelOrder {
 public:
  // The sequence number of the channel's next message.
  uint64_t next(uint32_t channel) { return m_counts[channel]++; }

  // The marks of the named call's channels. The page releases them when the
  // call settles, so their counts go too, except for a call that keeps its
  // channel (a listener's lives until it is unlistened).
  std::vector<ChannelMark> settle(std::string_view name, std::span<const uint32_t> channels);

  void forget(uint32_t channel) { m_counts.erase(channel); }
  void clear() { m_counts.clear(); }

 private:
  std::unordered_map<uint32_t, uint64_t> m_counts;
};

}  // namespace larkpen
