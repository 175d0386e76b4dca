#include "vault/note_listing.h"

#include <unistd.h>

#include <algorithm>

#include "fs/file_system.h"
#include "vault/name_sort.h"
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

}  // namespace

Result<std::vector<VaultEntry>> collect_vault_entries(const WalkRoot& root,
                                                      const std::function<void(std::string_view)>& observer) {
  std::vector<VaultEntry> entries;
  TRY_VOID(walk_vault(root, WalkFilter::Entries, [&](const WalkEntry& entry) {
    if (observer) observer(entry.relative());
    bool directory = entry.kind() == EntryKind::Directory;
    bool note = is_markdown_name(entry.name()) &&
                (entry.kind() == EntryKind::File ||
                 (entry.kind() == EntryKind::Link && link_leads_to_note(root.path, entry.relative())));
    if (!directory && !note) return true;
    // An entry replaced or removed since the folder was listed is left out
    // rather than failing the whole listing.
    auto metadata = entry.metadata();
    if (!metadata) return true;
    entries.push_back(VaultEntry{wire_path(entry.relative()), std::string(entry.name()), directory,
                                 listing_time_ms(*metadata)});
    return true;
  }));
  stable_sort_names_ci(entries, [](const VaultEntry& e) -> const std::string& { return e.path; });
  return entries;
}

Result<std::vector<VaultEntry>> list_entries(App& app, VaultState& state) {
  auto vault = TRY(selected_vault(state));
  return app.runtime().run_blocking([vault = std::move(vault)] { return collect_vault_entries(vault); });
}

Result<std::vector<NoteSummary>> collect_note_summaries(const WalkRoot& root,
                                                        const std::function<void(std::string_view)>& observer) {
  std::vector<NoteSummary> notes;
  TRY_VOID(walk_vault(root, WalkFilter::Vault, [&](const WalkEntry& entry) {
    if (observer) observer(entry.relative());
    if (entry.kind() != EntryKind::File || !is_markdown_name(entry.name())) return true;
    // The open file's own metadata saves a second look-up by name; a note
    // that cannot be opened is still listed, with no tags.
    FileDescriptor fd(entry.open_for_reading());
    struct stat st;
    bool opened = fd.valid() && fstat(fd.get(), &st) == 0;
    if (!opened) {
      auto metadata = entry.metadata();
      if (!metadata) return true;  // vanished since the folder was listed
      st = *metadata;
    }
    if (!S_ISREG(st.st_mode)) return true;
    NoteSummary note{wire_path(entry.relative()), note_title(entry.name()), listing_time_ms(st), {}};
    if (opened) {
      auto text = read_open_file(fd.get(), UINT64_MAX - 1, static_cast<uint64_t>(st.st_size));
      if (text && is_valid_utf8(*text)) note.tags = note_tags(*text);
    }
    notes.push_back(std::move(note));
    return true;
  }));
  std::stable_sort(notes.begin(), notes.end(),
                   [](const NoteSummary& a, const NoteSummary& b) { return a.updated_at > b.updated_at; });
  return notes;
}

Result<std::vector<NoteSummary>> list_notes(App& app, VaultState& state) {
  auto vault = TRY(selected_vault(state));
  return app.runtime().run_blocking([vault = std::move(vault)] { return collect_note_summaries(vault); });
}

Result<std::vector<SearchHit>> search_notes(App& app, VaultState& state, std::string query) {
  auto vault = TRY(selected_vault(state));
  return app.runtime().run_blocking([vault = std::move(vault), query = std::move(query)] {
    return search_vault(vault, query);
  });
}

std::optional<NoteMatch> match_note_text(std::string_view text, std::string_view lowered_query) {
  // A line never holds "\n", so such a query matches no line.
  if (lowered_query.find('\n') != std::string_view::npos) return std::nullopt;
  // Lower-casing never adds or removes a line break and line ends are word
  // boundaries, so lowering the whole text at once gives every line's
  // lowered form, and the first occurrence lies in the first matching line.
  std::string lowered = to_lower_full(text);
  size_t at = lowered.find(lowered_query);
  if (at == std::string::npos) return std::nullopt;
  uint64_t line_number = 1 + static_cast<uint64_t>(std::count(lowered.begin(), lowered.begin() + at, '\n'));
  size_t start = 0;
  for (uint64_t n = 1; n < line_number; ++n) start = text.find('\n', start) + 1;
  size_t end = text.find('\n', start);
  std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  return NoteMatch{truncate_chars(trim_white_space(line), kExcerptChars), line_number};
}

Result<std::vector<SearchHit>> search_vault(const WalkRoot& root, std::string_view query) {
  std::vector<SearchHit> hits;
  std::string q = to_lower_full(trim_white_space(query));
  if (q.empty()) return hits;
  TRY_VOID(walk_vault(root, WalkFilter::Vault, [&](const WalkEntry& entry) {
    if (hits.size() >= kMaxSearchHits) return false;
    if (entry.kind() != EntryKind::File || !is_markdown_name(entry.name())) return true;
    FileDescriptor fd(entry.open_for_reading());
    if (!fd.valid()) return true;
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxSearchedFileSize) {
      return true;
    }
    // Read no more than the limit allows, even if the file grew since.
    auto text = read_open_file(fd.get(), kMaxSearchedFileSize, static_cast<uint64_t>(st.st_size));
    if (!text || text->size() > kMaxSearchedFileSize || !is_valid_utf8(*text)) return true;
    std::string title = note_title(entry.name());
    if (auto match = match_note_text(*text, q)) {
      hits.push_back(SearchHit{wire_path(entry.relative()), std::move(title), std::move(match->excerpt),
                               match->line_number});
    } else if (to_lower_full(title).find(q) != std::string::npos) {
      hits.push_back(SearchHit{wire_path(entry.relative()), std::move(title), std::string(kTitleMatchExcerpt), 1});
    }
    return true;
  }));
  return hits;
}

}  // namespace larkpen
