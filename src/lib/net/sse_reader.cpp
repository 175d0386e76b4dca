/*
 * Turns the bytes of a reply into calls of a data handler. Each chunk passes through the UTF-8
 * decoder into a text buffer, the buffer is cut at LF LF, and each block is walked line by line.
 * Two leftovers live on between feed calls: the bytes of an unfinished sequence in the decoder,
 * and the text after the last blank line in the reader. finish comes last, closes the decoder into
 * the same buffer and hands the rest to the caller.
 */
#include "net/sse_reader.h"

#include "text/text.h"

namespace larkpen::net {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Appends the decoded text of `in` to out. Unless `final`, a valid but
// unfinished sequence at the end is left undecoded; the answer is its length.
size_t decode_into(std::string_view in, std::string& out, bool final) {
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      size_t j = i + 1;
      while (j < n && static_cast<unsigned char>(in[j]) < 0x80) ++j;
      out.append(in.data() + i, j - i);
      i = j;
      continue;
    }
    size_t need = 0;
    // These bounds hold for the second byte only. They keep out overlong forms (after E0 and F0),
    // surrogates (after ED) and values above U+10FFFF (after F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b == 0xE0) {
      need = 2;
      low = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      need = 2;
    } else if (b == 0xED) {
      need = 2;
      high = 0x9F;
    } else if (b == 0xF0) {
      need = 3;
      low = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      need = 3;
    } else if (b == 0xF4) {
      need = 3;
      high = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t k = 1;
    bool broken = false;
    while (k <= need && i + k < n) {
      auto c = static_cast<unsigned char>(in[i + k]);
      unsigned char l = k == 1 ? low : 0x80;
      unsigned char h = k == 1 ? high : 0xBF;
      if (c < l || c > h) {
        broken = true;
        break;
      }
      ++k;
    }
    if (k == need + 1) {
      out.append(in.data() + i, k);
      i += k;
      continue;
    }
    if (!broken) {
      // The input ended inside a sequence that is valid so far.
      if (!final) return n - i;
      out += kReplacement;
      return 0;
    }
    // One replacement for the maximal subpart; the byte that broke it starts over.
    out += kReplacement;
    // k counts the lead byte, so the loop moves on by at least one. In E2 82 41, k is 2 and 41 is
    // then read as "A".
    i += k;
  }
  return 0;
}

}  // namespace

void Utf8StreamDecoder::decode(std::string_view bytes, std::string& out) {
  if (m_pending_size == 0) {
    size_t left = decode_into(bytes, out, false);
    // At most three bytes are left, which fit into m_pending.
    std::copy(bytes.end() - static_cast<std::ptrdiff_t>(left), bytes.end(), m_pending);
    m_pending_size = left;
    return;
  }
  // The waiting bytes are copied out first, so m_pending can be refilled below. With E2 82 waiting
  // and AC arriving, joined holds one whole character.
  std::string joined(reinterpret_cast<const char*>(m_pending), m_pending_size);
  joined.append(bytes);
  size_t left = decode_into(joined, out, false);
  std::copy(joined.end() - static_cast<std::ptrdiff_t>(left), joined.end(), m_pending);
  m_pending_size = left;
}

void Utf8StreamDecoder::finish(std::string& out) {
  if (m_pending_size > 0) out += kReplacement;
  m_pending_size = 0;
}

Result<SseFlow> SseReader::feed(std::string_view chunk, const DataHandler& on_data) {
  m_decoder.decode(chunk, m_buffer);
  size_t consumed = 0;
  size_t pos = m_scan_from;
  while ((pos = m_buffer.find("\n\n", pos)) != std::string::npos) {
    // The view points into m_buffer, so nothing may be erased until the loop is done.
    std::string_view block(m_buffer.data() + consumed, pos - consumed);
    consumed = pos + 2;
    pos = consumed;
    if (handle_block(block, on_data) == SseFlow::Stop) {
      m_buffer.clear();
      m_scan_from = 0;
      return SseFlow::Stop;
    }
  }
  // One erase per chunk, so many small blocks in one chunk cost no copying each.
  m_buffer.erase(0, consumed);
  // The last character is searched again, since an LF there may pair with an LF that opens the
  // next chunk.
  m_scan_from = m_buffer.empty() ? 0 : m_buffer.size() - 1;
  if (m_buffer.size() > m_max_buffer) {
    return make_error("事件流中未分隔的数据超过 " + std::to_string(m_max_buffer / (1024 * 1024)) + " MB 上限");
  }
  return SseFlow::Continue;
}

SseFlow SseReader::handle_block(std::string_view block, const DataHandler& on_data) {
  size_t start = 0;
  // An empty block still gets one pass; setting start to size + 1 ends the loop.
  while (start <= block.size()) {
    size_t end = block.find('\n', start);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = block.substr(start);  // the last line keeps what it has
      start = block.size() + 1;
    } else {
      line = block.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      start = end + 1;
    }
    if (!line.starts_with("data:")) continue;
    std::string_view data = trim_white_space(line.substr(5));
    if (data == "[DONE]") continue;
    if (on_data(data) == SseFlow::Stop) return SseFlow::Stop;
  }
  return SseFlow::Continue;
}

std::string SseReader::finish() {
  m_decoder.finish(m_buffer);
  m_scan_from = 0;
  return std::move(m_buffer);
}

}  // namespace larkpen::net
