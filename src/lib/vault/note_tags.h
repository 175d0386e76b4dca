// A note's tags: those of its front matter ("tags:" as a list, a bracketed
// list or words) and its inline hashtags, sorted without regard to case and
// with ASCII-case duplicates removed (the first form wins).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace larkpen {

// Reads the tags of a note as its text goes by, so a long note is never held
// whole: the front matter line by line, the hashtags word by word. Every
// piece but the last must end with "\n"; no word and no UTF-8 sequence
// spans two pieces then. The tags equal those of the whole text read at once.
class NoteTagReader {
 public:
  // False once the text turned out not to be valid UTF-8; it then has no tags.
  bool read(std::string_view piece);
  // The tags of all that was read, or none when any of it was not valid UTF-8.
  std::vector<std::string> tags() &&;

 private:
  // Opening: the first line is next; None: the text has no front matter.
  enum class Fence { Opening, Block, Closed, None };
  enum class Key { Looking, List, Found };
  void read_front_matter_line(std::string_view line, bool ended);

  Fence m_fence = Fence::Opening;
  Key m_key = Key::Looking;
  size_t m_line = 0;  // lines of the front matter seen so far
  bool m_valid = true;
  std::vector<std::string> m_front_matter;  // kept only once the block closes
  std::vector<std::string> m_tags;
};

// The tags of a whole text (none when it is not valid UTF-8).
std::vector<std::string> note_tags(std::string_view text);

// The pieces of a front-matter tags value: split at "," inside brackets,
// at "," and blanks otherwise.
std::vector<std::string_view> split_tag_list(std::string_view inner);
std::vector<std::string_view> split_tag_words(std::string_view value);

// The characters trimmed from both ends of a word before the hashtag test.
bool is_tag_edge_punctuation(char32_t c);

}  // namespace larkpen
