// A note's tags: those of its front matter ("tags:" as a list, a bracketed
// list or words) and its inline hashtags, sorted without regard to case and
// with ASCII-case duplicates removed (the first form wins).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace larkpen {

std::vector<std::string> note_tags(std::string_view text);

// The pieces of a front-matter tags value: split at "," inside brackets,
// at "," and blanks otherwise.
std::vector<std::string_view> split_tag_list(std::string_view inner);
std::vector<std::string_view> split_tag_words(std::string_view value);

// The characters trimmed from both ends of a word before the hashtag test.
bool is_tag_edge_punctuation(char32_t c);

}  // namespace larkpen
