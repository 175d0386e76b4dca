// Recovery copies: the text of a note about to be saved, kept as one JSON
// file per vault and note in the app-data folder's "recovery" folder until
// the save has succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/states.h"
#include "base/result.h"
#include "fs/file_system.h"
#include "json/record.h"

namespace larkpen {

struct RecoveryBackup {
  std::string vault_path;
  std::string path;
  std::string content;
  uint64_t updated_at = 0;
};

// The recovery folder, created with any missing parents on every call and
// opened without following a link: the copies hold note text, so a link put
// in the folder's place must not take them elsewhere.
Result<Directory> open_recovery_dir(App& app);

// The bytes hashed for a recovery file's name, and the name itself
// ("f36d88fc98bad8f6.json"): 16 hexadecimal digits of the hash and ".json".
std::string recovery_hash_input(std::string_view root, std::string_view note_path);
std::string recovery_file_name(std::string_view root, std::string_view note_path);

Result<void> save_recovery_backup(App& app, VaultState& state, std::string path, std::string content);
Result<void> clear_recovery_backup(App& app, VaultState& state, std::string path);
Result<std::vector<RecoveryBackup>> list_recovery_backups(App& app, VaultState& state);

}  // namespace larkpen

template <>
struct larkpen::json::RecordInfo<larkpen::RecoveryBackup> {
  static constexpr std::string_view name = "RecoveryBackup";
  static constexpr auto members = std::make_tuple(
      json::member("vaultPath", &RecoveryBackup::vault_path), json::member("path", &RecoveryBackup::path),
      json::member("content", &RecoveryBackup::content), json::member("updatedAt", &RecoveryBackup::updated_at));
};
