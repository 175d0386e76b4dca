// The selected vault: reading the root every vault command starts from, and
// choosing or restoring it (remembered in vault.json in the app-data folder).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/states.h"
#include "base/result.h"
#include "json/record.h"

namespace larkpen {

// The opened vault as the page sees it.
struct VaultInfo {
  std::string name;
  std::string path;
};

// A copy of the selected root: "Vault 状态不可用" for a broken lock,
// "尚未选择 Vault" before any vault was chosen. Thread-safe.
Result<std::filesystem::path> selected_vault_root(VaultState& state);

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
