// Tag reading on any note text: every tag is non-empty valid UTF-8, the tags
// are in name order, no tag equals the one before it ignoring ASCII case, and
// the tags read a piece at a time (split at line ends chosen by the input's
// first byte) are those the plain reading of the whole text gives.
#include <cstdint>
#include <string>

#include "../core/support/plain_reading.h"
#include "fuzz_check.h"
#include "text/text.h"
#include "vault/note_tags.h"
#include "vault/vault_paths.h"

using larkpen::fuzz::require;

namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text = larkpen::lossy_utf8(larkpen::fuzz::as_text(data + 1, size - 1));
  auto tags = larkpen::note_tags(text);
  require(tags == larkpen::testing::plain_note_tags(text), "the tags are those of the plain reading");
  // Every line end whose count matches the first byte's bits ends a piece.
  larkpen::NoteTagReader reader;
  size_t start = 0, line = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' || !(data[0] >> (line++ % 8) & 1)) continue;
    reader.read(std::string_view(text).substr(start, i + 1 - start));
    start = i + 1;
  }
  reader.read(std::string_view(text).substr(start));
  require(std::move(reader).tags() == tags, "tags read in pieces are those of the whole text");
  for (size_t i = 0; i < tags.size(); ++i) {
    require(!tags[i].empty(), "a tag is never empty");
    require(larkpen::is_valid_utf8(tags[i]), "a tag is valid UTF-8");
    if (i == 0) continue;
    require(!larkpen::compare_names_ci(tags[i], tags[i - 1]), "tags are in name order");
    require(!equal_ignoring_ascii_case(tags[i], tags[i - 1]), "no tag repeats the one before it");
  }
  return 0;
}
