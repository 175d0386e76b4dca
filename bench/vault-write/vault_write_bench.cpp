// Times a checked save of one note through the command router against a
// plain write + fsync + rename of the same bytes, alternating the two so both
// see the same disk.
//   larkpen-bench-vault-write FOLDER BYTES ROUNDS
// prints "checked_save SECONDS", "plain_write SECONDS" (medians) and the ratio;
// also the plain write followed by a flush of its folder, which the checked
// save does as well so that the rename itself survives a power loss.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/app.h"
#include "assembly/command_table.h"
#include "commands/router.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/linux/system_opener.h"
#include "platform/linux/xdg_app_data.h"

namespace {

using namespace larkpen;
using Clock = std::chrono::steady_clock;

// Turns a command's callback into a plain return value by waiting on a future. The callback refers
// to the local promise, which is valid because this function doesn't return before the answer is
// there. An unknown name gets a failure answer at once, without waiting.
Answer call(App& app, const std::string& name, json::Value arguments) {
  std::promise<Answer> promise;
  auto future = promise.get_future();
  PageCall page_call{name, std::move(arguments), [&promise](Answer answer) { promise.set_value(std::move(answer)); }};
  if (!dispatch_command(command_table(), app, page_call)) return Answer::failure(not_found_message(name));
  return future.get();
}

// The temporary file sits beside the note, so the rename stays within one file system and replaces
// the note in one step. The bytes are flushed before the rename, so the new name doesn't reach the
// disk ahead of its contents.
bool plain_write(const std::filesystem::path& note, const std::string& bytes, bool sync_folder) {
  std::string temp = note.string() + ".plain.tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // A short write counts as a failure.
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
  // close stands on the left so that it runs even when the write failed.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), note.c_str()) == 0;
  if (ok && sync_folder) {
    int dir = open(note.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) close(dir);
  }
  return ok;
}

// Sorts its own copy, so the caller's list keeps its order. Needs at least one value; with an even
// count it takes the upper middle one, the third of four.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER BYTES ROUNDS\n", argv[0]);
    return 2;
  }
  auto folder = std::filesystem::canonical(argv[1]);
  size_t size = std::strtoul(argv[2], nullptr, 10);
  int rounds = std::atoi(argv[3]);
  std::filesystem::create_directories(folder / "vault");
  std::filesystem::create_directories(folder / "plain");

  // Has to come before the app is built, so its data goes under the benchmark's folder and not the
  // user's.
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  AppServices services;
  services.app_data = std::make_unique<platform::XdgAppDataFolder>();
  services.opener = std::make_unique<platform::SystemOpener>();
  App app(std::move(services));
  json::Object choose;
  choose.emplace("path", json::Value((folder / "vault").string()));
  if (!call(app, "choose_vault", json::Value(std::move(choose))).ok) {
    std::fprintf(stderr, "choose_vault failed\n");
    return 1;
  }

  // A note of Markdown-like text with some non-ASCII, as typed.
  std::string text;
  const char* words[] = {"calm ", "writing ", "笔记 ", "local-first ", "markdown\n", "- [ ] task\n", "# Heading\n"};
  // The i * 7 part vanishes modulo 7, so the index is (i / 3) % 7: steps 0 to 2 add "calm ", 3 to
  // 5 "writing ", and step 21 starts over.
  for (size_t i = 0; text.size() < size; ++i) text += words[(i * 7 + i / 3) % 7];
  // The cut may fall inside a three-byte character. The lines below strip trailing continuation
  // bytes and then the lead byte, so the text stays valid UTF-8 but can end up to three bytes
  // short of BYTES, as a whole character at the end goes too.
  text.resize(size);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();

  std::vector<double> checked_times, plain_times, synced_times;
  json::Value expected;  // none for the first save of a new note
  for (int round = 0; round < rounds; ++round) {
    json::Object arguments;
    arguments.emplace("path", json::Value("Plans/Week.md"));
    arguments.emplace("content", json::Value(text));
    arguments.emplace("expectedModifiedAt", expected);
    arguments.emplace("force", json::Value(false));
    auto start = Clock::now();
    Answer answer = call(app, "write_note_checked", json::Value(std::move(arguments)));
    checked_times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    auto parsed = json::parse(answer.text);
    // An answer can be ok and still carry another status, so both are checked.
    if (!answer.ok || !parsed.ok() || parsed->find("status")->as_string() != "saved") {
      std::fprintf(stderr, "checked save failed: %s\n", answer.text.c_str());
      return 1;
    }
    // The next save passes this time back as the one it expects the note to have.
    expected = *parsed->find("modifiedAt");

    start = Clock::now();
    if (!plain_write(folder / "plain" / "Week.md", text, false)) {
      std::perror("plain write");
      return 1;
    }
    plain_times.push_back(std::chrono::duration<double>(Clock::now() - start).count());

    start = Clock::now();
    // Same bytes as above under another name, so from the second round on each rename replaces a
    // file of its own.
    if (!plain_write(folder / "plain" / "Synced.md", text, true)) {
      std::perror("plain write");
      return 1;
    }
    synced_times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  // With medians of 6 ms checked, 4 ms plain and 5 ms synced, the ratios are 1.50 and 1.20.
  double checked = median(checked_times);
  double plain = median(plain_times);
  double synced = median(synced_times);
  std::printf("checked_save %.6f\nplain_write %.6f\nplain_write_synced %.6f\nratio %.2f\nratio_synced %.2f\n",
              checked, plain, synced, checked / plain, checked / synced);
  return 0;
}
