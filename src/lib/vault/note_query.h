// A search query made ready for many notes: trimmed and lower-cased once,
// with a piece of it that every matching line holds in a form found without
// lower-casing the note, so a note that cannot match is passed over at the
// pace of a byte search.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkpen {

inline constexpr size_t kExcerptChars = 180;

// The first matching line of a note: its text trimmed and cut to 180
// characters, and its number counted from 1.
struct NoteMatch {
  std::string excerpt;
  uint64_t line_number = 0;
};

class NoteQuery {
 public:
  explicit NoteQuery(std::string_view query);

  // A blank query finds nothing.
  bool empty() const { return m_lowered.empty(); }
  // The first line of the text (valid UTF-8), split at "\n" without a "\r"
  // right before it, whose lower-cased form holds the query.
  std::optional<NoteMatch> match(std::string_view text) const;
  bool matches_title(std::string_view title) const;

 private:
  // How the needle is found: in any ASCII letter case, or exactly as it is
  // (characters that have no case and are no case's mapping); None when the
  // query has neither kind, and every line is then lower-cased.
  enum class Needle { None, AsciiAnyCase, Exact };

  std::optional<NoteMatch> match_lines(std::string_view text) const;
  std::optional<NoteMatch> match_candidates(std::string_view text) const;

  std::string m_lowered;
  std::string m_needle;  // lower-cased for AsciiAnyCase
  Needle m_kind = Needle::None;
  // An ASCII needle holding "i" or "k", which İ and the Kelvin sign lower to.
  bool m_needle_has_i_or_k = false;
  size_t m_anchor = 0;  // the byte of an ASCII needle that the text is searched for
};

}  // namespace larkpen
