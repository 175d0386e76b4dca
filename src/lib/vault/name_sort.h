// The stable sort by compare_names_ci, with each key lowered once rather
// than on every comparison (the same order: lowered UTF-8 compared bytewise).
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"

namespace larkpen {

template <typename T, typename KeyOf>
void stable_sort_names_ci(std::vector<T>& items, KeyOf key_of) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(to_lower_full(key_of(items[i])), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (auto& key : keys) sorted.push_back(std::move(items[key.second]));
  items = std::move(sorted);
}

}  // namespace larkpen
