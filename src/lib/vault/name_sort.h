// The stable sort by compare_names_ci, with each key lowered once rather
// than on every comparison (the same order: lowered UTF-8 compared bytewise).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text.h"

namespace larkpen {

template <typename T, typename KeyOf>
void stable_sort_names_ci(std::vector<T>& items, KeyOf key_of) {
  // Every lowered key goes into one buffer and the sort moves small views of
  // it, so a listing of many paths allocates nothing per key.
  std::string lowered;
  std::vector<size_t> ends;
  ends.reserve(items.size());
  for (const auto& item : items) {
    std::string_view key = key_of(item);
    bool ascii = std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      for (char c : key) lowered += ascii_lower(c);
    } else {
      lowered += to_lower_full(key);
    }
    ends.push_back(lowered.size());
  }
  std::vector<std::pair<std::string_view, size_t>> keys;
  keys.reserve(items.size());
  for (size_t i = 0, start = 0; i < items.size(); start = ends[i++]) {
    keys.emplace_back(std::string_view(lowered).substr(start, ends[i] - start), i);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The items move into their places along the permutation's cycles, in
  // place, rather than into a second array as large as the first.
  for (size_t start = 0; start < keys.size(); ++start) {
    if (keys[start].second == start) continue;
    T held = std::move(items[start]);
    size_t at = start;
    while (keys[at].second != start) {
      size_t from = keys[at].second;
      items[at] = std::move(items[from]);
      keys[at].second = at;
      at = from;
    }
    items[at] = std::move(held);
    keys[at].second = at;
  }
}

}  // namespace larkpen
