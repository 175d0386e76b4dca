// The page protocol on any bytes: a call's text is read or refused without
// a fault, and every reply is JSON whatever its answer's text holds, the
// error text given back as the page reads it (each broken sequence U+FFFD).
#include <cstdint>
#include <string>
#include <vector>

#include "commands/page_protocol.h"
#include "fuzz_check.h"
#include "json/reader.h"
#include "json/writer.h"
#include "text/text.h"

using larkpen::fuzz::require;

namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

/** The reply parsed, which must be a JSON object. */
larkpen::json::Object parsed_reply(const std::string& reply) {
  auto parsed = larkpen::json::parse(reply);
  require(parsed.ok() && parsed->is_object(), "a reply is a JSON object");
  return parsed->as_object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = larkpen::fuzz::as_text(data, size);

  // As the call's text, bare and with the key in front as the shell's end puts it.
  (void)larkpen::read_envelope(bytes, kKey);
  (void)larkpen::read_envelope("{\"key\":\"" + std::string(kKey) + "\"," + std::string(bytes), kKey);

  const std::vector<larkpen::ChannelMark> marks{{1, size}};
  auto failure = parsed_reply(larkpen::reply_text(larkpen::Answer::failure(std::string(bytes)), marks));
  require(failure.at("error").is_string() && failure.at("error").as_string() == larkpen::lossy_utf8(bytes),
          "the error text comes back as the page reads it");

  // A value holding the bytes as a text, as a command's answer would.
  auto success = parsed_reply(
      larkpen::reply_text(larkpen::Answer::success(larkpen::json::to_json(std::string(bytes))), marks));
  require(success.at("value").is_string() && success.at("value").as_string() == larkpen::lossy_utf8(bytes),
          "a text in the value comes back as the page reads it");
  return 0;
}
