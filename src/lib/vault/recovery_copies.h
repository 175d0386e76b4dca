// Recovery copies: the text of a note about to be saved, kept as one JSON
// file per vault and note in the app-data folder's "recovery" folder until
// the save has succeeded.
//
// The three commands take the vault root when the call arrives and do their
// disk work off the main thread, one after another in call order (ordered
// commands): a copy stored while the user types never holds up a key, and a
// copy, its clearing and the listing still happen in the order asked.
//
// A copy's file is named after its note, so a copy follows its note when the
// note or a folder above it is renamed or moved: its file takes the note's
// new name, which needs no room on the disk. Until the page stores the copy
// again, the record inside names the old path; the listing then finds the
// note whose name the file has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/states.h"
#include "base/result.h"
#include "commands/args.h"
#include "fs/file_system.h"
#include "json/record.h"
#include "vault/note_operations.h"

namespace larkpen {

// A copy as the listing answers it. A copy whose file is over the limit is
// answered without its text, marked too large, and left where it is.
struct RecoveryBackup {
  std::string vault_path;
  std::string path;
  std::string content;
  uint64_t updated_at = 0;
  bool too_large = false;
};

// A copy as its file holds it.
struct StoredRecoveryBackup {
  std::string vault_path;
  std::string path;
  std::string content;
  uint64_t updated_at = 0;
};

// The largest copy file that is read: a note's text is at most the note limit,
// and its record at most twice that, every line break written as two
// characters. A larger file is named in the listing from its first bytes; a
// copy read whose text is over the note limit is too large to restore too.
inline constexpr uint64_t kMaxCopyFileBytes = 2 * kMaxNoteBytes;

// The recovery folder, created with any missing parents on every call and
// opened without following a link: the copies hold note text, so a link put
// in the folder's place must not take them elsewhere.
Result<Directory> open_recovery_dir(App& app);

// The bytes hashed for a recovery file's name, and the name itself
// ("f36d88fc98bad8f6.json"): 16 hexadecimal digits of the hash and ".json".
std::string recovery_hash_input(std::string_view root, std::string_view note_path);
std::string recovery_file_name(std::string_view root, std::string_view note_path);

Result<void> save_recovery_backup(App& app, const std::filesystem::path& root, std::string path, std::string content);
Result<void> clear_recovery_backup(App& app, const std::filesystem::path& root, std::string path);
Result<std::vector<RecoveryBackup>> list_recovery_backups(App& app, const VaultFolder& vault);

// The note or folder at `from` (vault-relative) is now at `to`: the copy of
// every note at or below it takes its new name. Copies that cannot be moved
// stay where they are. Runs as an ordered task, after the copies asked for
// before the move.
void follow_recovery_copies(App& app, const VaultFolder& vault, std::string from, std::string to);

namespace arg {

// The vault as recorded when the call arrives (unchecked: the copies live in
// the app-data folder and must be kept when the vault cannot be written), for
// a body that runs later. Its failure is the body's: the vault state's text.
struct RecordedVault {
  using Type = VaultFolder;
  Shape shape() const { return {"state", "state", "VaultState"}; }
  Result<Type> take(const Source& source) const;
};

}  // namespace arg

}  // namespace larkpen

template <>
struct larkpen::json::RecordInfo<larkpen::RecoveryBackup> {
  static constexpr std::string_view name = "RecoveryBackup";
  static constexpr auto members = std::make_tuple(
      json::member("vaultPath", &RecoveryBackup::vault_path), json::member("path", &RecoveryBackup::path),
      json::member("content", &RecoveryBackup::content), json::member("updatedAt", &RecoveryBackup::updated_at),
      json::member("tooLarge", &RecoveryBackup::too_large));
};

template <>
struct larkpen::json::RecordInfo<larkpen::StoredRecoveryBackup> {
  static constexpr std::string_view name = "RecoveryBackup";
  static constexpr auto members = std::make_tuple(json::member("vaultPath", &StoredRecoveryBackup::vault_path),
                                                  json::member("path", &StoredRecoveryBackup::path),
                                                  json::member("content", &StoredRecoveryBackup::content),
                                                  json::member("updatedAt", &StoredRecoveryBackup::updated_at));
};
