// The URL parser on any bytes: a URL that parses is written as a text that
// parses to the same URL and the same text, also after its path is replaced.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "net/url.h"

using larkpen::fuzz::require;
using larkpen::net::Url;

namespace {

void require_stable(const Url& url) {
  std::string href = url.href();
  auto again = Url::parse(href);
  require(again.ok(), "a written URL parses");
  require(again->href() == href, "a written URL is written the same again");
  require(*again == url, "a written URL parses to the same parts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = larkpen::fuzz::as_text(data, size);
  auto url = Url::parse(text);
  if (!url.ok()) return 0;
  require_stable(*url);
  // The endpoint rule replaces the path; the same text serves as the new one.
  Url changed = *url;
  changed.set_pathname(text);
  require_stable(changed);
  return 0;
}
