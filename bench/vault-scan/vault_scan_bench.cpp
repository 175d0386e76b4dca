// Times the vault walks in process, each beside a small walk of its own kind
// doing the same reads, in interleaved pairs (the order swaps every pair):
//   list_entries  the commands' walk, metadata and JSON answer, against a
//                 walk that reads every folder and the metadata of every
//                 entry, writing "path mtime" lines as find -printf does;
//   search_notes  the search on the blocking pool's threads with its JSON
//                 answer, against eight threads that walk the folders and
//                 read every note to its first hit of the word in any ASCII
//                 letter case, listing the notes found as rg -j8 -il does;
//   list_notes    the note list against list_entries, both the commands'.
//   larkpen-bench-vault-scan VAULT WORD PAIRS
// prints one line per timed run, "ROW SIDE SECONDS COUNT", side "larkpen"
// or "baseline"; bench/vault-scan/run turns them into medians and ratios.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime.h"
#include "json/record.h"
#include "vault/note_listing.h"

namespace {

// ---- the find -printf walk ----

void find_walk(int dir_fd, const std::string& path, std::string& out) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    close(dir_fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    std::string child = path + "/" + entry->d_name;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    char line[64];
    std::snprintf(line, sizeof line, " %ld.%09ld\n", static_cast<long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    out += child;
    out += line;
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) find_walk(sub, child, out);
    }
  }
  closedir(dir);
}

size_t find_printf(const std::string& root) {
  std::string out;
  find_walk(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), root, out);
  return static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
}

// ---- the rg -j8 -il walk ----

class GrepWalk {
 public:
  GrepWalk(std::string word) : m_word(std::move(word)) {
    for (char& c : m_word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }

  size_t run(const std::string& root, unsigned threads) {
    m_folders.assign(1, root);
    m_busy = 0;
    m_found.clear();
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back([this] { work(); });
    for (auto& thread : pool) thread.join();
    return m_found.size();
  }

 private:
  void work() {
    std::string text, lowered;
    for (;;) {
      std::string folder;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_more.wait(lock, [&] { return !m_folders.empty() || m_busy == 0; });
        if (m_folders.empty()) return;
        folder = std::move(m_folders.back());
        m_folders.pop_back();
        ++m_busy;
      }
      read_folder(folder, text, lowered);
      std::lock_guard<std::mutex> lock(m_mutex);
      if (--m_busy == 0 && m_folders.empty()) m_more.notify_all();
    }
  }

  void read_folder(const std::string& folder, std::string& text, std::string& lowered) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string path = folder + "/" + entry->d_name;
      if (entry->d_type == DT_DIR) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.push_back(std::move(path));
        m_more.notify_one();
        continue;
      }
      if (entry->d_type != DT_REG || !std::string_view(entry->d_name).ends_with(".md")) continue;
      if (holds_word(path, text, lowered)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_found.push_back(std::move(path));
      }
    }
    closedir(dir);
  }

  // Reads the note a piece at a time until the word turns up.
  bool holds_word(const std::string& path, std::string& text, std::string& lowered) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    constexpr size_t kPiece = 256 * 1024;
    bool found = false;
    size_t keep = 0;  // the end of the last piece, where a word may begin
    text.resize(kPiece + m_word.size());
    lowered.resize(text.size());
    for (;;) {
      ssize_t n = read(fd, text.data() + keep, kPiece);
      if (n <= 0) break;
      size_t length = keep + static_cast<size_t>(n);
      for (size_t i = keep; i < length; ++i) {
        char c = text[i];
        lowered[i] = static_cast<unsigned char>(c - 'A') < 26 ? static_cast<char>(c + 32) : c;
      }
      if (memmem(lowered.data(), length, m_word.data(), m_word.size()) != nullptr) {
        found = true;
        break;
      }
      keep = std::min(length, m_word.size() - 1);
      std::memmove(text.data(), text.data() + length - keep, keep);
      std::memmove(lowered.data(), lowered.data() + length - keep, keep);
    }
    close(fd);
    return found;
  }

  std::string m_word;
  std::mutex m_mutex;
  std::condition_variable m_more;
  std::vector<std::string> m_folders;
  size_t m_busy = 0;
  std::vector<std::string> m_found;
};

// ---- timing ----

double seconds_of(const std::function<size_t()>& fn, size_t& count) {
  auto start = std::chrono::steady_clock::now();
  count = fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void pair(const char* row, int index, const std::function<size_t()>& larkpen, const std::function<size_t()>& baseline) {
  struct Side {
    const char* name;
    const std::function<size_t()>* fn;
  } sides[] = {{"larkpen", &larkpen}, {"baseline", &baseline}};
  if (index % 2 == 1) std::swap(sides[0], sides[1]);
  for (const auto& side : sides) {
    size_t count = 0;
    double seconds = seconds_of(*side.fn, count);
    std::printf("%s %s %.6f %zu\n", row, side.name, seconds, count);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s VAULT WORD PAIRS\n", argv[0]);
    return 2;
  }
  const auto root = std::filesystem::canonical(argv[1]);
  const std::string word = argv[2];
  const int pairs = std::atoi(argv[3]);
  // The commands' walks run on the blocking pool and start their helpers there.
  larkpen::Runtime runtime;
  larkpen::HelperSpawner helpers = [&](std::function<void()> task) { runtime.spawn_blocking(std::move(task)); };
  auto on_pool = [&](auto walk) { return runtime.run_blocking(walk); };
  std::function<size_t()> entries = [&] {
    auto listed = on_pool([&] { return larkpen::collect_vault_entries(root, helpers); }).value();
    return larkpen::json::to_json(listed).empty() ? 0 : listed.size();
  };
  std::function<size_t()> notes = [&] {
    auto listed = on_pool([&] { return larkpen::collect_note_summaries(root, helpers); }).value();
    return larkpen::json::to_json(listed).empty() ? 0 : listed.size();
  };
  std::function<size_t()> search = [&] {
    auto hits = on_pool([&] { return larkpen::search_vault(root, word, helpers); }).value();
    return larkpen::json::to_json(hits).empty() ? 0 : hits.size();
  };
  GrepWalk grep(word);
  std::function<size_t()> find = [&] { return find_printf(root.native()); };
  std::function<size_t()> rg = [&] { return grep.run(root.native(), 8); };
  // One untimed round first, so both sides start with warm caches and heaps.
  for (auto* fn : {&entries, &find, &notes, &search, &rg}) (*fn)();
  for (int i = 0; i < pairs; ++i) {
    pair("list_entries", i, entries, find);
    pair("search_notes", i, search, rg);
    pair("list_notes", i, notes, entries);
  }
  return 0;
}
