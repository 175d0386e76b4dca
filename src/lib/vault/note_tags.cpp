#include "vault/note_tags.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

#include "vault/name_sort.h"
#include "vault/vault_paths.h"

namespace larkpen {

namespace {

// Decodes the code point at i (the text is valid UTF-8) and advances i.
char32_t next_char(std::string_view s, size_t& i) {
  UChar32 c;
  int32_t index = static_cast<int32_t>(i);
  U8_NEXT(s.data(), index, static_cast<int32_t>(s.size()), c);
  i = static_cast<size_t>(index);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// Trims white space, then quotation marks and apostrophes from both ends,
// then every "#" from the start.
std::string_view clean_tag(std::string_view piece) {
  piece = trim_white_space(piece);
  while (!piece.empty() && is_quote(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && is_quote(piece.back())) piece.remove_suffix(1);
  while (!piece.empty() && piece.front() == '#') piece.remove_prefix(1);
  return piece;
}

std::vector<std::string_view> split_at(std::string_view s, auto is_break) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (is_break(s[i])) {
      pieces.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(s.substr(start));
  return pieces;
}

bool starts_with_tags_key(std::string_view line) {
  // None of t, a, g, s and ":" is the lower case of a non-ASCII letter, so an
  // ASCII comparison equals lower-casing the whole line first.
  static constexpr std::string_view key = "tags:";
  if (line.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (ascii_lower(line[i]) != key[i]) return false;
  }
  return true;
}

void add_tag(std::string_view piece, std::vector<std::string>& tags) {
  piece = clean_tag(piece);
  if (!piece.empty()) tags.emplace_back(piece);
}

// The tags of a "tags:" line's value that is not empty.
void add_value_tags(std::string_view value, std::vector<std::string>& tags) {
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
    for (auto piece : split_tag_list(value.substr(1, value.size() - 2))) add_tag(piece, tags);
  } else {
    for (auto piece : split_tag_words(value)) add_tag(piece, tags);
  }
}

bool is_hashtag_char(char32_t c) {
  if (c == '-' || c == '/' || c == '_') return true;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The hashtag of one white-space-separated word, or empty.
std::string_view word_hashtag(std::string_view word) {
  // The edge characters are all ASCII, so trimming works on bytes.
  while (!word.empty() && is_tag_edge_punctuation(static_cast<unsigned char>(word.front()))) word.remove_prefix(1);
  while (!word.empty() && is_tag_edge_punctuation(static_cast<unsigned char>(word.back()))) word.remove_suffix(1);
  if (word.size() < 2 || word.front() != '#') return {};
  std::string_view tag = word.substr(1);
  for (size_t i = 0; i < tag.size();) {
    if (!is_hashtag_char(next_char(tag, i))) return {};
  }
  return tag;
}

// The ASCII white space is tab to carriage return and the blank; only other
// characters need the property table.
bool is_ascii_white(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Where the word holding text[at] ends: at the next white space or the end.
size_t word_end(std::string_view text, size_t at) {
  while (at < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    size_t next = at;
    if (byte < 0x80) {
      if (is_ascii_white(byte)) return at;
      ++next;
    } else if (is_white_space(next_char(text, next))) {
      return at;
    }
    at = next;
  }
  return at;
}

// Whether text[at] starts its word once the word's leading edge punctuation
// is trimmed: nothing but such punctuation lies between it and the white
// space (or the start of the text) before it. The word begins at `start`.
bool starts_word(std::string_view text, size_t at, size_t& start) {
  start = at;
  while (start > 0) {
    unsigned char before = static_cast<unsigned char>(text[start - 1]);
    if (before < 0x80) {
      if (is_ascii_white(before)) return true;
      if (!is_tag_edge_punctuation(before)) return false;
      --start;
      continue;
    }
    // The text is valid UTF-8: the character before begins at its lead byte.
    size_t lead = start - 1;
    while ((static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    size_t next = lead;
    return is_white_space(next_char(text, next));
  }
  return true;
}

// The hashtags of the text in order. Only a word with a "#" can be one, so
// the scan jumps from one "#" to the next and looks only at its word, which
// is the same as testing every word of the text.
void add_hashtags(std::string_view text, std::vector<std::string>& tags) {
  size_t from = 0;
  while (from < text.size()) {
    const void* found = std::memchr(text.data() + from, '#', text.size() - from);
    if (found == nullptr) return;
    size_t at = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    size_t start;
    bool first = starts_word(text, at, start);
    size_t end = word_end(text, at);
    if (first) {
      auto tag = word_hashtag(text.substr(start, end - start));
      if (!tag.empty()) tags.emplace_back(tag);
    }
    // A later "#" of the same word never starts it.
    from = end;
  }
}

}  // namespace

std::vector<std::string_view> split_tag_list(std::string_view inner) {
  return split_at(inner, [](char c) { return c == ','; });
}

std::vector<std::string_view> split_tag_words(std::string_view value) {
  return split_at(value, [](char c) { return c == ',' || c == ' '; });
}

bool is_tag_edge_punctuation(char32_t c) {
  switch (c) {
    case '!': case '"': case '\'': case '(': case ')': case ',': case '.': case ':':
    case ';': case '?': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

bool NoteTagReader::read(std::string_view piece) {
  if (!m_valid) return false;
  if (!is_valid_utf8(piece)) {
    m_valid = false;
    return false;
  }
  // Line ends are read as the whole text would be after every "\r\n"
  // became "\n": a "\r" right before a "\n" is left out.
  for (size_t at = 0; at < piece.size() && (m_fence == Fence::Opening || m_fence == Fence::Block);) {
    size_t end = piece.find('\n', at);
    bool ended = end != std::string_view::npos;
    std::string_view line = piece.substr(at, (ended ? end : piece.size()) - at);
    if (ended && line.ends_with('\r')) line.remove_suffix(1);
    read_front_matter_line(line, ended);
    at = ended ? end + 1 : piece.size();
  }
  add_hashtags(piece, m_tags);
  return true;
}

// The front matter is the lines after an opening "---" line up to the first
// later "---" line that a line end follows; the line right after the opening
// never closes it (the whole text's "\n---\n" needs a line end of its own
// before the fence). Its tags count only once it is closed.
void NoteTagReader::read_front_matter_line(std::string_view line, bool ended) {
  size_t number = m_line++;
  if (m_fence == Fence::Opening) {
    m_fence = ended && line == "---" ? Fence::Block : Fence::None;
    return;
  }
  if (number >= 2 && ended && line == "---") {
    m_fence = Fence::Closed;
    return;
  }
  if (m_key == Key::Looking) {
    if (!starts_with_tags_key(trim_white_space_start(line))) return;
    std::string_view value = trim_white_space(line.substr(line.find(':') + 1));
    if (value.empty()) {
      m_key = Key::List;
    } else {
      add_value_tags(value, m_front_matter);
      m_key = Key::Found;
    }
  } else if (m_key == Key::List) {
    std::string_view item = trim_white_space(line);
    if (item.empty() || item.front() != '-') {
      m_key = Key::Found;
    } else {
      add_tag(item.substr(1), m_front_matter);
    }
  }
}

std::vector<std::string> NoteTagReader::tags() && {
  if (!m_valid) return {};
  std::vector<std::string> tags;
  if (m_fence == Fence::Closed) tags = std::move(m_front_matter);
  tags.insert(tags.end(), std::make_move_iterator(m_tags.begin()), std::make_move_iterator(m_tags.end()));
  stable_sort_names_ci(tags, [](const std::string& tag) -> const std::string& { return tag; });
  std::vector<std::string> kept;
  for (auto& tag : tags) {
    if (!kept.empty() && equals_ascii_ci(kept.back(), tag)) continue;
    kept.push_back(std::move(tag));
  }
  return kept;
}

std::vector<std::string> note_tags(std::string_view text) {
  NoteTagReader reader;
  reader.read(text);
  return std::move(reader).tags();
}

}  // namespace larkpen
