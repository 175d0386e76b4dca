#include "vault/note_query.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace larkpen {

namespace {

enum class CharClass { Ascii, Caseless, Other };

// Lower-casing maps an ASCII character to ASCII and every other character
// to characters that are cased or case-ignorable, where only İ (to i and a
// dot) and the Kelvin sign (to k) give ASCII. So a run of ASCII in a lowered
// line stands in the note in some ASCII letter case (unless İ or the Kelvin
// sign is near), and a character that is neither cased nor case-ignorable,
// such as a Han character, stands in it as it is.
CharClass char_class(char32_t c) {
  if (c < 0x80) return CharClass::Ascii;
  auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_CASED) || u_hasBinaryProperty(code, UCHAR_CASE_IGNORABLE)) {
    return CharClass::Other;
  }
  return CharClass::Caseless;
}

char lower_ascii(char c) { return static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c + 32) : c; }

bool is_ascii_letter(char c) { return static_cast<unsigned char>(lower_ascii(c) - 'a') < 26; }

// How rare a byte of an ASCII needle is in prose: letters by their frequency
// in English, the blank commonest; digits and punctuation are rarer still.
int rarity(char c) {
  static constexpr std::string_view by_frequency = "etaoinshrdlcumwfgypbvkjxqz";
  if (c == ' ') return -1;
  size_t rank = by_frequency.find(lower_ascii(c));
  return rank == std::string_view::npos ? static_cast<int>(by_frequency.size()) : static_cast<int>(rank);
}

size_t rarest_byte(std::string_view needle) {
  size_t best = 0;
  for (size_t i = 1; i < needle.size(); ++i) {
    if (rarity(needle[i]) > rarity(needle[best])) best = i;
  }
  return best;
}

const char* find_byte(const char* from, const char* end, char byte) {
  return static_cast<const char*>(std::memchr(from, byte, static_cast<size_t>(end - from)));
}

// Where the lower-cased ASCII needle stands in the text in any ASCII letter
// case, from `from` on; npos when nowhere. The text is searched for the
// needle's rarest byte in both its cases, and each place is compared whole.
size_t find_any_case(std::string_view text, size_t from, std::string_view needle, size_t anchor) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  char lower = needle[anchor];
  char upper = is_ascii_letter(lower) ? static_cast<char>(lower - 32) : lower;
  // The next place of each case at or after the cursor, searched lazily.
  const char* cursor = begin + from + anchor;
  const char* next_lower = nullptr;
  const char* next_upper = nullptr;
  while (cursor < end) {
    if (next_lower == nullptr || next_lower < cursor) next_lower = find_byte(cursor, end, lower);
    if (upper != lower && (next_upper == nullptr || next_upper < cursor)) next_upper = find_byte(cursor, end, upper);
    if (next_lower == nullptr) next_lower = end;
    if (upper == lower || next_upper == nullptr) next_upper = end;
    const char* at = std::min(next_lower, next_upper);
    if (at == end) return std::string_view::npos;
    size_t start = static_cast<size_t>(at - begin) - anchor;
    if (start + needle.size() <= text.size()) {
      size_t i = 0;
      while (i < needle.size() && lower_ascii(text[start + i]) == needle[i]) ++i;
      if (i == needle.size()) return start;
    }
    cursor = at + 1;
  }
  return std::string_view::npos;
}

size_t find_exact(std::string_view text, size_t from, std::string_view needle) {
  const void* at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return at == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(at) - text.data());
}

// Whether İ (C4 B0) or the Kelvin sign (E2 84 AA) stands in the text.
bool holds_dotted_i_or_kelvin(std::string_view text) {
  for (auto [lead, rest] : {std::pair{'\xC4', std::string_view("\xB0")}, std::pair{'\xE2', std::string_view("\x84\xAA")}}) {
    const char* end = text.data() + text.size();
    for (const char* at = find_byte(text.data(), end, lead); at != nullptr; at = find_byte(at + 1, end, lead)) {
      if (std::string_view(at + 1, static_cast<size_t>(end - at - 1)).starts_with(rest)) return true;
    }
  }
  return false;
}

NoteMatch match_at_line(std::string_view text, size_t start, std::string_view line) {
  uint64_t number = 1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + start, '\n'));
  return NoteMatch{truncate_chars(trim_white_space(line), kExcerptChars), number};
}

}  // namespace

NoteQuery::NoteQuery(std::string_view query) : m_lowered(to_lower_full(trim_white_space(query))) {
  // The longest run of characters of one searchable class is the needle.
  size_t best_start = 0, best_length = 0;
  CharClass best_class = CharClass::Other;
  size_t run_start = 0;
  CharClass run_class = CharClass::Other;
  for (size_t i = 0; i <= m_lowered.size();) {
    size_t at = i;
    CharClass c = CharClass::Other;
    if (i < m_lowered.size()) {
      char32_t code = decode_utf8_next(m_lowered, i);
      c = code == kInvalidCodePoint ? CharClass::Other : char_class(code);
    } else {
      ++i;
    }
    if (c == run_class && c != CharClass::Other) continue;
    if (run_class != CharClass::Other && at - run_start > best_length) {
      best_start = run_start;
      best_length = at - run_start;
      best_class = run_class;
    }
    run_start = at;
    run_class = c;
  }
  if (best_length == 0) return;
  m_needle = m_lowered.substr(best_start, best_length);
  m_kind = best_class == CharClass::Ascii ? Needle::AsciiAnyCase : Needle::Exact;
  m_needle_has_i_or_k = m_kind == Needle::AsciiAnyCase && m_needle.find_first_of("ik") != std::string::npos;
  if (m_kind == Needle::AsciiAnyCase) m_anchor = rarest_byte(m_needle);
}

bool NoteQuery::matches_title(std::string_view title) const {
  return to_lower_full(title).find(m_lowered) != std::string::npos;
}

std::optional<NoteMatch> NoteQuery::match(std::string_view text) const {
  // A line never holds "\n", so such a query matches no line.
  if (m_lowered.empty() || m_lowered.find('\n') != std::string::npos) return std::nullopt;
  if (m_kind == Needle::None || (m_needle_has_i_or_k && holds_dotted_i_or_kelvin(text))) return match_lines(text);
  return match_candidates(text);
}

// Every line that holds the needle, in order, is lowered and tested until
// one holds the whole query.
std::optional<NoteMatch> NoteQuery::match_candidates(std::string_view text) const {
  // A query that is all ASCII is held by every line where its needle stands.
  bool needle_is_query = m_needle.size() == m_lowered.size();
  size_t from = 0;
  while (from < text.size()) {
    size_t at = m_kind == Needle::AsciiAnyCase ? find_any_case(text, from, m_needle, m_anchor)
                                               : find_exact(text, from, m_needle);
    if (at == std::string_view::npos) return std::nullopt;
    size_t before = text.rfind('\n', at);
    size_t start = before == std::string_view::npos ? 0 : before + 1;
    size_t end = text.find('\n', at);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (needle_is_query || to_lower_full(line).find(m_lowered) != std::string::npos) {
      return match_at_line(text, start, line);
    }
    if (end == std::string_view::npos) return std::nullopt;
    from = end + 1;
  }
  return std::nullopt;
}

// Lower-casing never adds or removes a line break and line ends are word
// boundaries, so lowering the whole text at once gives every line's lowered
// form, and the first occurrence lies in the first matching line.
std::optional<NoteMatch> NoteQuery::match_lines(std::string_view text) const {
  std::string lowered = to_lower_full(text);
  size_t at = lowered.find(m_lowered);
  if (at == std::string::npos) return std::nullopt;
  size_t breaks = static_cast<size_t>(std::count(lowered.begin(), lowered.begin() + at, '\n'));
  size_t start = 0;
  for (size_t n = 0; n < breaks; ++n) start = text.find('\n', start) + 1;
  size_t end = text.find('\n', start);
  return match_at_line(text, start, text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace larkpen
