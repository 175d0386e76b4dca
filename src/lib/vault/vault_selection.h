// The selected vault: reading the root every vault command starts from, and
// choosing or restoring it (remembered in vault.json in the app-data folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/states.h"
#include "base/result.h"
#include "fs/file_system.h"
#include "json/record.h"

namespace larkpen {

// The opened vault as the page sees it.
struct VaultInfo {
  std::string name;
  std::string path;
};

// The answer of every vault command once the vault's path names a folder
// other than the one chosen (the folder moved away and a link or another
// folder put in its place).
inline constexpr std::string_view kVaultReplaced = "Vault 目录已被替换，请重新选择 Vault";

// A copy of the selected vault: "Vault 状态不可用" for a broken lock,
// "尚未选择 Vault" before any vault was chosen, kVaultReplaced when its path
// now names another folder. A vault folder that is gone passes, so the
// commands answer as for a removed vault. Thread-safe.
Result<VaultFolder> selected_vault(VaultState& state);
// Its root path, after the same checks.
Result<std::filesystem::path> selected_vault_root(VaultState& state);
// The vault as recorded, unchecked: for the recovery copies, which live in
// the app-data folder and must still be kept when the vault cannot be written.
Result<VaultFolder> recorded_vault(VaultState& state);

// Whether the open folder is the vault's own; kVaultReplaced when it is not.
Result<void> require_vault_folder(int folder_fd, const FolderIdentity& identity);

// Opens a folder inside the vault (the root or a canonical path below it)
// through the root checked to be the chosen folder, one component at a
// time, never through a link, so a folder swapped for a link after it was
// resolved is not written into: "路径不能离开 Vault" then.
Result<Directory> open_vault_folder(const VaultFolder& vault, const std::filesystem::path& folder);

// Opens a file inside the vault (a canonical path below the root) for
// reading: its folder as open_vault_folder does, then the file itself, never
// through a link, so a read gets the very file whose path was checked or
// "路径不能离开 Vault".
Result<FileDescriptor> open_vault_file(const VaultFolder& vault, const std::filesystem::path& file);

// The path of vault.json; creates the app-data folder, not the file.
Result<std::filesystem::path> vault_config_file(App& app);

// Opens the folder as the vault; with remember it is written to vault.json first.
enum class Remember { Yes, No };
Result<VaultInfo> open_vault(App& app, VaultState& state, const std::string& path, Remember remember);

// The commands.
Result<VaultInfo> choose_vault(App& app, VaultState& state, std::string path);
Result<std::optional<VaultInfo>> restore_vault(App& app, VaultState& state);

}  // namespace larkpen

template <>
struct larkpen::json::RecordInfo<larkpen::VaultInfo> {
  static constexpr std::string_view name = "VaultInfo";
  static constexpr auto members =
      std::make_tuple(json::member("name", &VaultInfo::name), json::member("path", &VaultInfo::path));
};
