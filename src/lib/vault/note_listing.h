// What the vault holds, walked fresh on every call: the explorer's entries,
// the note list with titles and tags, and the note search.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/states.h"
#include "base/result.h"
#include "json/record.h"
#include "vault/entry_scan.h"
#include "vault/vault_walk.h"

namespace larkpen {

struct VaultEntry {
  std::string path;
  std::string name;
  bool is_directory = false;
  uint64_t updated_at = 0;
};

struct NoteSummary {
  std::string path;
  std::string title;
  uint64_t updated_at = 0;
  std::vector<std::string> tags;
};

struct SearchHit {
  std::string path;
  std::string title;
  std::string excerpt;
  uint64_t line_number = 0;
};

inline constexpr size_t kMaxSearchHits = 100;
inline constexpr uint64_t kMaxSearchedFileSize = 2097152;
inline constexpr std::string_view kTitleMatchExcerpt = "文件名匹配";

// The three commands take the selected root at once and run their walk on
// the runtime's blocking pool, answering when it ends. A listing asked for
// after a write has answered therefore sees that write.
// Folders and Markdown files below the root, sorted by path without regard to case.
Result<std::vector<VaultEntry>> list_entries(App& app, VaultState& state);
// Every note with its title, time and tags, newest first.
Result<std::vector<NoteSummary>> list_notes(App& app, VaultState& state);
// The notes whose text or title holds the query, at most 100, in walk order.
Result<std::vector<SearchHit>> search_notes(App& app, VaultState& state, std::string query);

// The walks behind the commands, over a given root; they fail only with the
// walk error of a folder listing that broke part-way. Given a spawner, they
// read the entries on helper threads too, answering the same as without. The
// observer, when given, sees each kept entry first (tests use it to change
// the disk in the middle of a walk). Safe on any thread.
Result<std::vector<VaultEntry>> collect_vault_entries(const WalkRoot& root, const HelperSpawner& helpers = nullptr,
                                                      const std::function<void(std::string_view)>& observer = nullptr);
Result<std::vector<NoteSummary>> collect_note_summaries(
    const WalkRoot& root, const HelperSpawner& helpers = nullptr,
    const std::function<void(std::string_view)>& observer = nullptr);
Result<std::vector<SearchHit>> search_vault(const WalkRoot& root, std::string_view query,
                                            const HelperSpawner& helpers = nullptr);

}  // namespace larkpen

template <>
struct larkpen::json::RecordInfo<larkpen::VaultEntry> {
  static constexpr std::string_view name = "VaultEntry";
  static constexpr auto members = std::make_tuple(
      json::member("path", &VaultEntry::path), json::member("name", &VaultEntry::name),
      json::member("isDirectory", &VaultEntry::is_directory), json::member("updatedAt", &VaultEntry::updated_at));
};

template <>
struct larkpen::json::RecordInfo<larkpen::NoteSummary> {
  static constexpr std::string_view name = "NoteSummary";
  static constexpr auto members = std::make_tuple(
      json::member("path", &NoteSummary::path), json::member("title", &NoteSummary::title),
      json::member("updatedAt", &NoteSummary::updated_at), json::member("tags", &NoteSummary::tags));
};

template <>
struct larkpen::json::RecordInfo<larkpen::SearchHit> {
  static constexpr std::string_view name = "SearchHit";
  static constexpr auto members = std::make_tuple(
      json::member("path", &SearchHit::path), json::member("title", &SearchHit::title),
      json::member("excerpt", &SearchHit::excerpt), json::member("lineNumber", &SearchHit::line_number));
};
