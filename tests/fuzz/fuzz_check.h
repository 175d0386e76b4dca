// A property that must hold for every input: a failure ends the run with a
// crash report, which libFuzzer turns into a saved reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace larkpen::fuzz {

inline void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace larkpen::fuzz
