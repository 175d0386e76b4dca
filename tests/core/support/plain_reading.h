// A note's tags and its first line holding a query, worked out the plain
// way from the whole text at once, step by step as the rules are worded.
// The listing and the search read notes faster (a piece at a time, looking
// for a needle first); tests and fuzz targets check they answer the same.
#pragma once

#include <unicode/uchar.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "vault/name_sort.h"
#include "vault/note_query.h"
#include "vault/note_tags.h"

namespace larkpen::testing {

namespace plain {

// A final "\n" adds no empty line, but empty lines in between count: "a\n\nb\n" gives "a", "" and
// "b". The views point into text, which must outlive them.
inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The steps run once, in this order, so "#" is removed only after the quotes: a quoted "#a" gives
// a. White space inside the quotes stays.
inline std::string_view clean(std::string_view piece) {
  piece = trim_white_space(piece);
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!piece.empty() && quote(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && quote(piece.back())) piece.remove_suffix(1);
  while (!piece.empty() && piece.front() == '#') piece.remove_prefix(1);
  return piece;
}

// The text must begin with "---\n" and have a later "\n---\n". A closing line at the very end
// without its "\n" does not count, and then there are no front matter tags.
inline void front_matter(std::string_view text, std::vector<std::string>& tags) {
  if (!text.starts_with("---\n")) return;
  std::string_view rest = text.substr(4);
  size_t end = rest.find("\n---\n");
  if (end == std::string_view::npos) return;
  auto lines = lines_of(rest.substr(0, end));
  auto add = [&](std::string_view piece) {
    if (!clean(piece).empty()) tags.emplace_back(clean(piece));
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    // The lower-cased copy serves only to recognise the key. The value is cut from the original
    // line, so tags keep their case.
    std::string lowered = to_lower_full(trim_white_space_start(lines[i]));
    if (!lowered.starts_with("tags:")) continue;
    std::string_view value = trim_white_space(lines[i].substr(lines[i].find(':') + 1));
    if (value.empty()) {
      for (size_t j = i + 1; j < lines.size(); ++j) {
        std::string_view item = trim_white_space(lines[j]);
        // The list ends at the first line that is empty or does not start with "-", so items after
        // a gap are not read.
        if (item.empty() || item.front() != '-') break;
        add(item.substr(1));
      }
    } else if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
      for (auto piece : split_tag_list(value.substr(1, value.size() - 2))) add(piece);
    } else {
      for (auto piece : split_tag_words(value)) add(piece);
    }
    // The first "tags:" line decides, even when it yields nothing; later ones are ignored.
    return;
  }
}

// "#" is not among these characters, so "#a#b" is no tag at all rather than two.
inline bool hashtag_char(char32_t c) {
  int8_t type = u_charType(static_cast<UChar32>(c));
  return c == '-' || c == '/' || c == '_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
         type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

inline void hashtags(std::string_view text, std::vector<std::string>& tags) {
  std::u32string chars = decode_utf8_lossy(text);
  // Starts with one empty word so that back() is valid; runs of white space add no further ones. A
  // last empty word is dropped by the size test below.
  std::vector<std::u32string> words(1);
  for (char32_t c : chars) {
    if (is_white_space(c)) {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  for (auto word : words) {
    while (!word.empty() && is_tag_edge_punctuation(word.front())) word.erase(0, 1);
    while (!word.empty() && is_tag_edge_punctuation(word.back())) word.pop_back();
    // A lone "#" is too short: at least one character must follow it.
    if (word.size() < 2 || word.front() != U'#') continue;
    bool all = true;
    for (size_t i = 1; i < word.size(); ++i) all = all && hashtag_char(word[i]);
    if (all) tags.push_back(encode_utf8(std::u32string_view(word).substr(1)));
  }
}

}  // namespace plain

// Empty for a text that is not valid UTF-8.
inline std::vector<std::string> plain_note_tags(std::string_view raw) {
  if (!is_valid_utf8(raw)) return {};
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only a "\r" right before "\n" is dropped, which lets front_matter look for "\n" alone. A
    // single "\r" elsewhere stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  std::vector<std::string> tags;
  plain::front_matter(text, tags);
  plain::hashtags(text, tags);
  stable_sort_names_ci(tags, [](const std::string& tag) -> const std::string& { return tag; });
  std::vector<std::string> kept;
  for (auto& tag : tags) {
    if (!kept.empty() && equals_ascii_ci(kept.back(), tag)) continue;
    kept.push_back(tag);
  }
  return kept;
}

// The first line (split at "\n", a "\r" right before it removed) whose
// lower-cased text holds the trimmed, lower-cased query.
inline std::optional<NoteMatch> plain_first_match(std::string_view text, std::string_view query) {
  std::string q = to_lower_full(trim_white_space(query));
  // An empty string is found in every line, so a blank query has to stop here.
  if (q.empty()) return std::nullopt;
  uint64_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    bool ended = end != std::string_view::npos;
    std::string_view line = text.substr(start, (ended ? end : text.size()) - start);
    // A last line without "\n" keeps its "\r".
    if (ended && line.ends_with('\r')) line.remove_suffix(1);
    ++number;
    if (to_lower_full(line).find(q) != std::string::npos) {
      return NoteMatch{truncate_chars(trim_white_space(line), kExcerptChars), number};
    }
    start = ended ? end + 1 : text.size();
  }
  return std::nullopt;
}

}  // namespace larkpen::testing
