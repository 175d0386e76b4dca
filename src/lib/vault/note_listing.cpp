#include "vault/note_listing.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>

#include "fs/file_system.h"
#include "vault/name_sort.h"
#include "vault/note_operations.h"
#include "vault/note_query.h"
#include "vault/note_scan.h"
#include "vault/note_tags.h"
#include "vault/vault_paths.h"
#include "vault/vault_selection.h"
#include "vault/vault_walk.h"

namespace larkpen {

namespace {

// A link is listed only when it leads to a note strictly inside the vault,
// which the page then reads like any other; one that dangles, leads out of
// the vault or to a folder would be a row that fails when it is opened.
bool link_leads_to_note(const std::filesystem::path& root, std::string_view relative) {
  auto target = canonicalize(root / std::string(relative));
  if (!target.ok() || *target == root || !path_starts_with(*target, root) || !is_markdown_path(*target)) return false;
  auto info = metadata(*target);
  return info.ok() && S_ISREG(info->st_mode);
}

// The filled slots of a scan, in walk order.
template <typename T>
std::vector<T> filled(std::deque<std::optional<T>>& slots) {
  std::vector<T> out;
  out.reserve(slots.size());
  for (auto& slot : slots) {
    if (slot) out.push_back(std::move(*slot));
  }
  return out;
}

// The blocking pool, where a walk run from a command starts its helpers.
HelperSpawner blocking_helpers(App& app) {
  return [&app](std::function<void()> task) { app.runtime().spawn_blocking(std::move(task)); };
}

}  // namespace

Result<std::vector<VaultEntry>> collect_vault_entries(const WalkRoot& root, const HelperSpawner& helpers,
                                                      const std::function<void(std::string_view)>& observer) {
  // One slot per listed entry in walk order; a deque, so the walk adds slots
  // while helpers fill earlier ones.
  std::deque<std::optional<VaultEntry>> slots;
  NoteScan scan(helpers);
  auto walked = walk_vault(root, WalkFilter::Entries, [&](const WalkEntry& entry) {
    if (observer) observer(entry.relative());
    bool listed = entry.kind() == EntryKind::Directory ||
                  (is_markdown_name(entry.name()) && (entry.kind() == EntryKind::File || entry.kind() == EntryKind::Link));
    if (!listed) return true;
    scan.push([&root, held = entry.hold(), slot = &slots.emplace_back()](std::string&) {
      if (held.kind() == EntryKind::Link && !link_leads_to_note(root.path, held.relative())) return;
      // An entry replaced or removed since the folder was listed is left out
      // rather than failing the whole listing.
      auto metadata = held.metadata();
      if (!metadata) return;
      *slot = VaultEntry{wire_path(held.relative()), std::string(held.name()), held.kind() == EntryKind::Directory,
                         listing_time_ms(*metadata)};
    });
    return true;
  });
  scan.finish();
  TRY_VOID(std::move(walked));
  auto entries = filled(slots);
  stable_sort_names_ci(entries, [](const VaultEntry& e) -> const std::string& { return e.path; });
  return entries;
}

Result<std::vector<VaultEntry>> list_entries(App& app, VaultState& state) {
  auto vault = TRY(selected_vault(state));
  return app.runtime().run_blocking(
      [&app, vault = std::move(vault)] { return collect_vault_entries(vault, blocking_helpers(app)); });
}

namespace {

// Reads up to `want` bytes, fewer only at the end of the file; none on an error.
std::optional<size_t> read_up_to(int fd, char* out, size_t want) {
  size_t got = 0;
  while (got < want) {
    ssize_t n = read(fd, out + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Each read hands the tag reader the whole lines it completed.
constexpr size_t kTagReadPiece = 256 * 1024;

// The tags of an open note of the given size, read a piece at a time so
// that a long note is never held whole; none when a read fails, the text is
// not valid UTF-8, or the note is larger than a note may be (it cannot be
// opened either). The note is read as large as it was when it was opened.
std::vector<std::string> read_tags(int fd, uint64_t size, std::string& buffer) {
  if (size > kMaxNoteBytes) return {};
  NoteTagReader reader;
  size_t held = 0;  // the start of a line whose end is not read yet
  uint64_t left = size;
  for (;;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kTagReadPiece, left));
    if (buffer.size() < held + want) buffer.resize(held + want);
    auto got = read_up_to(fd, buffer.data() + held, want);
    if (!got) return {};
    left -= *got;
    size_t end = held + *got;
    if (*got < want || left == 0) {
      reader.read(std::string_view(buffer.data(), end));
      return std::move(reader).tags();
    }
    const void* last = memrchr(buffer.data() + held, '\n', *got);
    held = end;
    if (last == nullptr) continue;
    size_t lines = static_cast<size_t>(static_cast<const char*>(last) - buffer.data()) + 1;
    if (!reader.read(std::string_view(buffer.data(), lines))) return {};
    held = end - lines;
    std::memmove(buffer.data(), buffer.data() + lines, held);
  }
}

// The summary of a note, or none when it vanished or is no longer a regular
// file. A note that cannot be opened is still listed, with no tags.
std::optional<NoteSummary> summarize_note(const HeldEntry& note, std::string& buffer) {
  FileDescriptor fd(note.open_for_reading());
  struct stat st;
  bool opened = fd.valid() && fstat(fd.get(), &st) == 0;
  if (!opened) {
    auto metadata = note.metadata();
    if (!metadata) return std::nullopt;
    st = *metadata;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  NoteSummary summary{wire_path(note.relative()), note_title(note.name()), listing_time_ms(st), {}};
  if (opened) summary.tags = read_tags(fd.get(), static_cast<uint64_t>(st.st_size), buffer);
  return summary;
}

// The hit a note gives, if any.
std::optional<SearchHit> search_note(const HeldEntry& note, const NoteQuery& query, std::string& buffer) {
  FileDescriptor fd(note.open_for_reading());
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxSearchedFileSize) {
    return std::nullopt;
  }
  // The note as large as it was when it was opened, so no more than the limit.
  size_t size = static_cast<size_t>(st.st_size);
  if (buffer.size() < size) buffer.resize(size);
  auto length = read_up_to(fd.get(), buffer.data(), size);
  if (!length) return std::nullopt;
  std::string_view text(buffer.data(), *length);
  // A note that is not valid UTF-8 gives no hit; only one that would give
  // a hit needs the test.
  std::string title = note_title(note.name());
  if (auto match = query.match(text)) {
    if (!is_valid_utf8(text)) return std::nullopt;
    return SearchHit{wire_path(note.relative()), std::move(title), std::move(match->excerpt), match->line_number};
  }
  if (query.matches_title(title) && is_valid_utf8(text)) {
    return SearchHit{wire_path(note.relative()), std::move(title), std::string(kTitleMatchExcerpt), 1};
  }
  return std::nullopt;
}

bool is_note_entry(const WalkEntry& entry) {
  return entry.kind() == EntryKind::File && is_markdown_name(entry.name());
}

}  // namespace

Result<std::vector<NoteSummary>> collect_note_summaries(const WalkRoot& root, const HelperSpawner& helpers,
                                                        const std::function<void(std::string_view)>& observer) {
  std::deque<std::optional<NoteSummary>> slots;
  NoteScan scan(helpers);
  auto walked = walk_vault(root, WalkFilter::Vault, [&](const WalkEntry& entry) {
    if (observer) observer(entry.relative());
    if (!is_note_entry(entry)) return true;
    scan.push([held = entry.hold(), slot = &slots.emplace_back()](std::string& buffer) {
      *slot = summarize_note(held, buffer);
    });
    return true;
  });
  scan.finish();
  TRY_VOID(std::move(walked));
  auto notes = filled(slots);
  std::stable_sort(notes.begin(), notes.end(),
                   [](const NoteSummary& a, const NoteSummary& b) { return a.updated_at > b.updated_at; });
  return notes;
}

Result<std::vector<NoteSummary>> list_notes(App& app, VaultState& state) {
  auto vault = TRY(selected_vault(state));
  return app.runtime().run_blocking(
      [&app, vault = std::move(vault)] { return collect_note_summaries(vault, blocking_helpers(app)); });
}

Result<std::vector<SearchHit>> search_notes(App& app, VaultState& state, std::string query) {
  auto vault = TRY(selected_vault(state));
  return app.runtime().run_blocking([&app, vault = std::move(vault), query = std::move(query)] {
    return search_vault(vault, query, blocking_helpers(app));
  });
}

Result<std::vector<SearchHit>> search_vault(const WalkRoot& root, std::string_view query_text,
                                            const HelperSpawner& helpers) {
  std::vector<SearchHit> hits;
  NoteQuery query(query_text);
  if (query.empty()) return hits;
  std::deque<std::optional<SearchHit>> slots;
  std::atomic<size_t> found{0};
  NoteScan scan(helpers);
  // Notes are read in walk order, so once 100 hits are in, every note before
  // the 100th in walk order has been read or is being read: the rest can go.
  auto walked = walk_vault(root, WalkFilter::Vault, [&](const WalkEntry& entry) {
    if (scan.stopped()) return false;
    if (!is_note_entry(entry)) return true;
    scan.push([&, held = entry.hold(), slot = &slots.emplace_back()](std::string& buffer) {
      *slot = search_note(held, query, buffer);
      if (*slot && ++found >= kMaxSearchHits) scan.stop();
    });
    return true;
  });
  scan.finish();
  for (auto& slot : slots) {
    if (hits.size() == kMaxSearchHits) break;
    if (slot) hits.push_back(std::move(*slot));
  }
  // A folder that failed to list before 100 hits were in fails the search,
  // as it would have in a walk that read each note as it went.
  if (hits.size() < kMaxSearchHits) TRY_VOID(std::move(walked));
  return hits;
}

}  // namespace larkpen
