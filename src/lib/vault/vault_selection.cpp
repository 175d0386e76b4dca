#include "vault/vault_selection.h"

#include <sys/stat.h>

#include "json/reader.h"
#include "json/writer.h"
#include "fs/file_system.h"
#include "vault/vault_paths.h"

namespace larkpen {

namespace {

VaultInfo vault_info(const std::filesystem::path& root) {
  std::string name = "Vault";
  std::filesystem::path last = root.filename();
  if (!last.empty() && is_valid_utf8(last.native())) name = last.native();
  return VaultInfo{std::move(name), path_text(root)};
}

}  // namespace

Result<std::filesystem::path> selected_vault_root(VaultState& state) {
  auto guard = TRY(state.root.lock());
  if (!guard->has_value()) return make_error("尚未选择 Vault");
  return **guard;
}

Result<std::filesystem::path> vault_config_file(App& app) {
  auto folder = TRY(app.app_data_dir());
  TRY_VOID(create_dir_all(folder));
  return folder / "vault.json";
}

Result<VaultInfo> open_vault(App& app, VaultState& state, const std::string& path, Remember remember) {
  auto canonical = canonicalize(path);
  if (!canonical.ok()) return make_error("Vault 目录不存在");
  auto info = metadata(*canonical);
  if (!info.ok() || !S_ISDIR(info->st_mode)) return make_error("所选路径不是目录");
  if (!Directory::open(*canonical).ok()) return make_error("Vault 目录不可读");
  if (remember == Remember::Yes) {
    json::Object object;
    object.emplace("path", json::Value(path_text(*canonical)));
    auto file = TRY(vault_config_file(app));
    TRY_VOID(write_file_in_place(file, json::write(json::Value(std::move(object)))));
  }
  {
    auto guard = TRY(state.root.lock());
    *guard = *canonical;
  }
  return vault_info(*canonical);
}

Result<VaultInfo> choose_vault(App& app, VaultState& state, std::string path) {
  return open_vault(app, state, path, Remember::Yes);
}

Result<std::optional<VaultInfo>> restore_vault(App& app, VaultState& state) {
  auto file = TRY(vault_config_file(app));
  if (!metadata_readable(file)) return std::optional<VaultInfo>();
  auto text = TRY(read_file_text(file));
  auto value = TRY(json::parse(text));
  const json::Value* path = value.find("path");
  if (path == nullptr || !path->is_string()) return std::optional<VaultInfo>();
  auto opened = open_vault(app, state, path->as_string(), Remember::No);
  if (!opened.ok()) return std::optional<VaultInfo>();
  return std::optional<VaultInfo>(std::move(opened).value());
}

}  // namespace larkpen
