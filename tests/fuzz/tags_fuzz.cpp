// Tag reading on any note text (the listing reads tags only from valid
// UTF-8): every tag is non-empty valid UTF-8, the tags are in name order, and
// no tag equals the one before it ignoring ASCII case.
#include <cstdint>
#include <string>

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
  std::string text = larkpen::lossy_utf8(larkpen::fuzz::as_text(data, size));
  auto tags = larkpen::note_tags(text);
  for (size_t i = 0; i < tags.size(); ++i) {
    require(!tags[i].empty(), "a tag is never empty");
    require(larkpen::is_valid_utf8(tags[i]), "a tag is valid UTF-8");
    if (i == 0) continue;
    require(!larkpen::compare_names_ci(tags[i], tags[i - 1]), "tags are in name order");
    require(!equal_ignoring_ascii_case(tags[i], tags[i - 1]), "no tag repeats the one before it");
  }
  return 0;
}
