#include "vault/note_tags.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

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

// Lines of the front-matter block: split at "\n", no empty line after a final "\n".
std::vector<std::string_view> block_lines(std::string_view block) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    if (end == std::string_view::npos) end = block.size();
    lines.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return lines;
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

void front_matter_tags(std::string_view text, std::vector<std::string>& tags) {
  if (!text.starts_with("---\n")) return;
  std::string_view rest = text.substr(4);
  size_t end = rest.find("\n---\n");
  if (end == std::string_view::npos) return;
  auto lines = block_lines(rest.substr(0, end));
  size_t key_line = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (starts_with_tags_key(trim_white_space_start(lines[i]))) {
      key_line = i;
      break;
    }
  }
  if (key_line == lines.size()) return;
  std::string_view line = lines[key_line];
  std::string_view value = trim_white_space(line.substr(line.find(':') + 1));
  auto add = [&](std::string_view piece) {
    piece = clean_tag(piece);
    if (!piece.empty()) tags.emplace_back(piece);
  };
  if (value.empty()) {
    for (size_t i = key_line + 1; i < lines.size(); ++i) {
      std::string_view item = trim_white_space(lines[i]);
      if (item.empty() || item.front() != '-') break;
      add(item.substr(1));
    }
  } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
    for (auto piece : split_tag_list(value.substr(1, value.size() - 2))) add(piece);
  } else {
    for (auto piece : split_tag_words(value)) add(piece);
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

void inline_hashtags(std::string_view text, std::vector<std::string>& tags) {
  size_t i = 0;
  size_t word_start = 0;
  bool in_word = false;
  while (i < text.size()) {
    size_t at = i;
    unsigned char byte = static_cast<unsigned char>(text[i]);
    bool white;
    // The ASCII white space is tab to carriage return and the blank; only
    // other characters need the property table.
    if (byte < 0x80) {
      ++i;
      white = byte == ' ' || (byte >= '\t' && byte <= '\r');
    } else {
      white = is_white_space(next_char(text, i));
    }
    if (white) {
      if (in_word) {
        auto tag = word_hashtag(text.substr(word_start, at - word_start));
        if (!tag.empty()) tags.emplace_back(tag);
        in_word = false;
      }
    } else if (!in_word) {
      in_word = true;
      word_start = at;
    }
  }
  if (in_word) {
    auto tag = word_hashtag(text.substr(word_start));
    if (!tag.empty()) tags.emplace_back(tag);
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

std::vector<std::string> note_tags(std::string_view raw) {
  std::string normalized;
  std::string_view text = raw;
  if (raw.find("\r\n") != std::string_view::npos) {
    normalized.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
      normalized.push_back(raw[i]);
    }
    text = normalized;
  }
  std::vector<std::string> tags;
  front_matter_tags(text, tags);
  // Most notes hold no "#" at all; skip the word scan for them.
  if (text.find('#') != std::string_view::npos) inline_hashtags(text, tags);
  stable_sort_names_ci(tags, [](const std::string& tag) -> const std::string& { return tag; });
  std::vector<std::string> kept;
  for (auto& tag : tags) {
    if (!kept.empty() && equals_ascii_ci(kept.back(), tag)) continue;
    kept.push_back(std::move(tag));
  }
  return kept;
}

}  // namespace larkpen
