// The search's first matching line on any note text and query (the first
// line of the input is the query): the needle's way finds the line that
// lower-casing every line finds, with the same excerpt.
#include <cstdint>
#include <string>

#include "../core/support/plain_reading.h"
#include "fuzz_check.h"
#include "text/text.h"
#include "vault/note_query.h"

using larkpen::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input = larkpen::lossy_utf8(larkpen::fuzz::as_text(data, size));
  size_t split = input.find('\n');
  if (split == std::string::npos) return 0;
  std::string_view query = std::string_view(input).substr(0, split);
  std::string_view text = std::string_view(input).substr(split + 1);
  auto found = larkpen::NoteQuery(query).match(text);
  auto plain = larkpen::testing::plain_first_match(text, query);
  require(found.has_value() == plain.has_value(), "a line is found when lower-casing every line finds one");
  if (found) {
    require(found->line_number == plain->line_number, "the same line is found");
    require(found->excerpt == plain->excerpt, "with the same excerpt");
  }
  return 0;
}
