// Times the three vault walks as the commands run them (walk, read, answer
// written as JSON) on one vault: list_entries, list_notes, search_notes.
//   larkpen-bench-vault-scan VAULT WORD REPEATS
// prints "list_entries SECONDS COUNT" and so on, the best of REPEATS runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "json/record.h"
#include "vault/note_listing.h"

namespace {

template <typename Fn>
std::pair<double, size_t> best_of(int repeats, Fn fn) {
  double best = 1e9;
  size_t count = 0;
  for (int i = 0; i < repeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    count = fn();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
  }
  return {best, count};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s VAULT WORD REPEATS\n", argv[0]);
    return 2;
  }
  auto root = std::filesystem::canonical(argv[1]);
  std::string word = argv[2];
  int repeats = std::atoi(argv[3]);
  auto report = [](const char* name, std::pair<double, size_t> figure) {
    std::printf("%s %.6f %zu\n", name, figure.first, figure.second);
  };
  report("list_entries", best_of(repeats, [&] {
           auto entries = larkpen::collect_vault_entries(root).value();
           return larkpen::json::to_json(entries).size() > 0 ? entries.size() : 0;
         }));
  report("list_notes", best_of(repeats, [&] {
           auto notes = larkpen::collect_note_summaries(root).value();
           return larkpen::json::to_json(notes).size() > 0 ? notes.size() : 0;
         }));
  report("search_notes", best_of(repeats, [&] {
           auto hits = larkpen::search_vault(root, word).value();
           return larkpen::json::to_json(hits).size() > 0 ? hits.size() : 0;
         }));
  return 0;
}
