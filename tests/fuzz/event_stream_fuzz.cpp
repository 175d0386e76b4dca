// The event-stream reader on any bytes: however the body is cut into chunks,
// the same data lines come out in the same order (each valid UTF-8), a "stop"
// from the handler stops at the same line, and the same text is left over.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "net/sse_reader.h"
#include "text/text.h"

using larkpen::fuzz::require;
using larkpen::net::SseFlow;
using larkpen::net::SseReader;

namespace {

struct Outcome {
  std::vector<std::string> data;
  bool stopped = false;
  std::string rest;  // what finish() leaves, when the stream was read to its end
  bool operator==(const Outcome&) const = default;
};

// Feeds the body in chunks of the given lengths (cycled; 0 stands for the rest).
Outcome read_in_chunks(std::string_view body, const std::vector<size_t>& lengths) {
  SseReader reader;
  Outcome outcome;
  auto on_data = [&](std::string_view data) {
    outcome.data.emplace_back(data);
    return data == "stop" ? SseFlow::Stop : SseFlow::Continue;
  };
  size_t at = 0;
  for (size_t k = 0; at < body.size(); ++k) {
    size_t length = lengths[k % lengths.size()];
    std::string_view chunk = body.substr(at, length == 0 ? body.size() : length);
    at += chunk.size();
    auto flow = reader.feed(chunk, on_data);
    require(flow.ok(), "a small body never outgrows the buffer cap");
    if (*flow == SseFlow::Stop) {
      outcome.stopped = true;
      return outcome;
    }
  }
  outcome.rest = reader.finish();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk lengths; the rest is the body.
  std::vector<size_t> lengths{1u + data[0] % 7, 1u + data[0] / 7 % 13, 1, 2, 3};
  std::string_view body = larkpen::fuzz::as_text(data + 1, size - 1);

  Outcome whole = read_in_chunks(body, {0});
  for (const auto& line : whole.data) require(larkpen::is_valid_utf8(line), "data lines are valid UTF-8");
  require(larkpen::is_valid_utf8(whole.rest), "the rest is valid UTF-8");
  require(read_in_chunks(body, {1}) == whole, "byte by byte gives what one chunk gives");
  require(read_in_chunks(body, lengths) == whole, "any chunking gives what one chunk gives");
  return 0;
}
