// Reads a server-sent-event reply as it arrives: bytes are decoded as UTF-8
// across chunk boundaries, the text is cut into blocks at each blank line
// (LF LF), and each "data:" line of a block is handed on, trimmed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace larkpen::net {

// Decodes a byte stream as UTF-8 chunk by chunk. Each maximal ill-formed
// subsequence becomes one U+FFFD; the start of a sequence that a chunk ends
// in the middle of (at most three bytes) waits for the next chunk.
class Utf8StreamDecoder {
 public:
  void decode(std::string_view bytes, std::string& out);
  // End of the stream: bytes still waiting become one U+FFFD.
  void finish(std::string& out);
  bool has_pending() const { return m_pending_size > 0; }

 private:
  unsigned char m_pending[4] = {};
  size_t m_pending_size = 0;
};

enum class SseFlow { Continue, Stop };

class SseReader {
 public:
  // Text not yet cut into blocks may grow to this many bytes; a reply that
  // never sends a blank line (one plain JSON body) is held whole up to it.
  static constexpr size_t kDefaultMaxBuffer = 32 * 1024 * 1024;

  explicit SseReader(size_t max_buffer = kDefaultMaxBuffer) : m_max_buffer(max_buffer) {}

  // Calls on_data with the data text of every "data:" line of every block the
  // chunk completes, in order; "[DONE]" is passed over. When on_data answers
  // Stop, the rest of the block and the buffer are dropped and Stop is
  // answered. Fails when the text after the last block outgrows the cap.
  using DataHandler = std::function<SseFlow(std::string_view data)>;
  Result<SseFlow> feed(std::string_view chunk, const DataHandler& on_data);

  // End of the body: the text after the last complete block, with waiting
  // bytes turned into U+FFFD.
  std::string finish();

 private:
  SseFlow handle_block(std::string_view block, const DataHandler& on_data);

  Utf8StreamDecoder m_decoder;
  std::string m_buffer;
  size_t m_scan_from = 0;  // where the search for LF LF resumes
  size_t m_max_buffer;
};

}  // namespace larkpen::net
