// Reading, writing, creating, renaming, moving and deleting single notes and
// folders of the selected vault. Every body starts from selected_vault_root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/states.h"
#include "base/result.h"
#include "json/record.h"

namespace larkpen {

struct NoteSnapshot {
  std::string content;
  uint64_t modifiedAt = 0;
};

// status is "saved" (the time of the new file) or "conflict" (the time on disk).
struct WriteNoteResult {
  std::string status;
  uint64_t modifiedAt = 0;
};

// The largest note that is read: a larger one would not fit the page's
// editor, and reading it could exhaust the memory; it answers kNoteTooLarge.
inline constexpr uint64_t kMaxNoteBytes = 64 * 1024 * 1024;
inline constexpr std::string_view kNoteTooLarge = "笔记超过 64 MB 限制，无法打开";

// The temporary sibling a note is written through: Week.md -> Week.md.larkpen.tmp.
inline constexpr std::string_view kNoteTempSuffix = ".larkpen.tmp";

Result<std::string> read_note(VaultState& state, std::string path);
Result<NoteSnapshot> read_note_snapshot(VaultState& state, std::string path);
Result<void> write_note(VaultState& state, std::string path, std::string content);
Result<WriteNoteResult> write_note_checked(VaultState& state, std::string path, std::string content,
                                          std::optional<uint64_t> expected_modified_at, bool force);
Result<std::string> create_note(VaultState& state, std::string directory, std::string desired_name,
                                std::string content);
Result<void> create_directory(VaultState& state, std::string path);
Result<std::string> rename_entry(VaultState& state, std::string path, std::string new_name);
Result<std::string> rename_note_from_title(VaultState& state, std::string path, std::string title);
Result<std::string> move_entry(VaultState& state, std::string path, std::string target_directory);
Result<void> delete_entry(VaultState& state, std::string path);

}  // namespace larkpen

template <>
struct larkpen::json::RecordInfo<larkpen::NoteSnapshot> {
  static constexpr std::string_view name = "NoteSnapshot";
  static constexpr auto members = std::make_tuple(json::member("content", &NoteSnapshot::content),
                                                  json::member("modifiedAt", &NoteSnapshot::modifiedAt));
};

template <>
struct larkpen::json::RecordInfo<larkpen::WriteNoteResult> {
  static constexpr std::string_view name = "WriteNoteResult";
  static constexpr auto members = std::make_tuple(json::member("status", &WriteNoteResult::status),
                                                  json::member("modifiedAt", &WriteNoteResult::modifiedAt));
};
