#include "vault/note_listing.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "fs/file_system.h"
#include "vault/name_sort.h"
#include "vault/note_operations.h"
#include "vault/note_query.h"
#include "vault/entry_scan.h"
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

// The blocking pool, where a walk run from a command starts its helpers.
HelperSpawner blocking_helpers(App& app) {
  return [&app](std::function<void()> task) { app.runtime().spawn_blocking(std::move(task)); };
}

}  // namespace

Result<std::vector<VaultEntry>> collect_vault_entries(const WalkRoot& root, const HelperSpawner& helpers,
                                                      const std::function<void(std::string_view)>& observer) {
  EntryScan<VaultEntry> scan(helpers, [&root](const HeldEntry& held, ReadBuffer&) -> std::optional<VaultEntry> {
    std::string relative = held.relative();
    if (held.kind() == EntryKind::Link && !link_leads_to_note(root.path, relative)) return std::nullopt;
    // An entry replaced or removed since the folder was listed is left out
    // rather than failing the whole listing.
    auto metadata = held.metadata();
    if (!metadata) return std::nullopt;
    return VaultEntry{wire_path(std::move(relative)), std::string(held.name()), held.kind() == EntryKind::Directory,
                      listing_time_ms(*metadata)};
  });
  auto walked = walk_vault(root, WalkFilter::Entries, [&](const WalkEntry& entry) {
    if (observer) observer(entry.relative());
    bool note = is_markdown_name(entry.name()) && (entry.kind() == EntryKind::File || entry.kind() == EntryKind::Link);
    if (entry.kind() == EntryKind::Directory || note) scan.push(entry);
    return true;
  });
  auto entries = scan.finish();
  TRY_VOID(std::move(walked));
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

// Small enough that the buffers of a scan's threads stay a few pages each.
constexpr size_t kReadPiece = 64 * 1024;

// Reads an open note of the given size (as large as it was when it was
// opened) as pieces of whole lines, the last one maybe without its line end,
// and hands each to `take`, which answers false to stop. So a long note is
// never held whole: a piece is at most one read and the longest line. False
// when a read fails.
bool read_line_pieces(int fd, uint64_t size, ReadBuffer& buffer, const std::function<bool(std::string_view)>& take) {
  size_t held = 0;  // the start of a line whose end is not read yet
  uint64_t left = size;
  for (;;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(kReadPiece, left));
    char* data = buffer.hold(held + want, held);
    auto got = read_up_to(fd, data + held, want);
    if (!got) return false;
    left -= *got;
    size_t end = held + *got;
    if (*got < want || left == 0) {
      take(std::string_view(data, end));
      return true;
    }
    const void* last = memrchr(data + held, '\n', *got);
    held = end;
    if (last == nullptr) continue;
    size_t lines = static_cast<size_t>(static_cast<const char*>(last) - data) + 1;
    if (!take(std::string_view(data, lines))) return true;
    held = end - lines;
    std::memmove(data, data + lines, held);
  }
}

// The tags of an open note; none when a read fails, the text is not valid
// UTF-8, or the note is larger than a note may be (it cannot be opened either).
std::vector<std::string> read_tags(int fd, uint64_t size, ReadBuffer& buffer) {
  if (size > kMaxNoteBytes) return {};
  NoteTagReader reader;
  if (!read_line_pieces(fd, size, buffer, [&](std::string_view piece) { return reader.read(piece); })) return {};
  return std::move(reader).tags();
}

// The summary of a note, or none when it vanished or is no longer a regular
// file. A note that cannot be opened is still listed, with no tags.
std::optional<NoteSummary> summarize_note(const HeldEntry& note, ReadBuffer& buffer) {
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

// The hit a note gives, if any. Its lines are searched a piece at a time
// until the first hit; the rest is still read, since a note that is not valid
// UTF-8 anywhere gives no hit.
std::optional<SearchHit> search_note(const HeldEntry& note, const NoteQuery& query, ReadBuffer& buffer) {
  FileDescriptor fd(note.open_for_reading());
  struct stat st;
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxSearchedFileSize) {
    return std::nullopt;
  }
  std::optional<NoteMatch> match;
  uint64_t lines_before = 0;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t seen = 0;
  bool valid = true;
  bool read = read_line_pieces(fd.get(), size, buffer, [&](std::string_view piece) {
    valid = is_valid_utf8(piece);
    if (!valid) return false;
    seen += piece.size();
    if (!match) {
      match = query.match(piece);
      if (match) {
        match->line_number += lines_before;
      } else if (seen < size) {
        // Only a later piece needs the lines before it (most notes are one).
        lines_before += static_cast<uint64_t>(std::count(piece.begin(), piece.end(), '\n'));
      }
    }
    return true;
  });
  if (!read || !valid) return std::nullopt;
  std::string title = note_title(note.name());
  if (match) return SearchHit{wire_path(note.relative()), std::move(title), std::move(match->excerpt), match->line_number};
  if (query.matches_title(title)) {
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
  EntryScan<NoteSummary> scan(helpers, summarize_note);
  auto walked = walk_vault(root, WalkFilter::Vault, [&](const WalkEntry& entry) {
    if (observer) observer(entry.relative());
    if (is_note_entry(entry)) scan.push(entry);
    return true;
  });
  auto notes = scan.finish();
  TRY_VOID(std::move(walked));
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
  NoteQuery query(query_text);
  if (query.empty()) return std::vector<SearchHit>{};
  std::atomic<size_t> found{0};
  EntryScan<SearchHit> scan(helpers, [&](const HeldEntry& note, ReadBuffer& buffer) {
    auto hit = search_note(note, query, buffer);
    if (hit && ++found >= kMaxSearchHits) scan.stop();
    return hit;
  });
  // Notes are read in walk order, so once 100 hits are in, every note before
  // the 100th in walk order has been read or is being read: the rest can go.
  auto walked = walk_vault(root, WalkFilter::Vault, [&](const WalkEntry& entry) {
    if (scan.stopped()) return false;
    if (is_note_entry(entry)) scan.push(entry);
    return true;
  });
  auto hits = scan.finish();
  if (hits.size() > kMaxSearchHits) hits.resize(kMaxSearchHits);
  // A folder that failed to list before 100 hits were in fails the search,
  // as it would have in a walk that read each note as it went.
  if (hits.size() < kMaxSearchHits) TRY_VOID(std::move(walked));
  return hits;
}

}  // namespace larkpen
