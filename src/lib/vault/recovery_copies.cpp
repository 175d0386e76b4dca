#include "vault/recovery_copies.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "fs/file_system.h"
#include "vault/vault_paths.h"
#include "vault/vault_selection.h"
#include "vault/vault_walk.h"

namespace larkpen {

namespace {

uint64_t now_ms() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// The extension is the text after the last "." of a name that does not start with it.
bool has_json_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

// Reads one listed file; none for anything but a readable regular file.
std::optional<std::string> read_listed_file(int dir_fd, const std::string& name) {
  FileDescriptor fd(openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return read_open_file(fd.get());
}

}  // namespace

Result<std::filesystem::path> recovery_dir(App& app) {
  auto dir = TRY(app.app_data_dir()) / "recovery";
  TRY_VOID(create_dir_all(dir));
  return dir;
}

Result<std::filesystem::path> recovery_backup_file(App& app, const std::filesystem::path& root,
                                                   std::string_view note_path) {
  return TRY(recovery_dir(app)) / recovery_file_name(root.native(), note_path);
}

Result<void> save_recovery_backup(App& app, VaultState& state, std::string path, std::string content) {
  auto root = TRY(recorded_vault_root(state));
  TRY(resolve_vault_path(root, path));
  RecoveryBackup record{path_text(root), std::move(path), std::move(content), now_ms()};
  auto file = TRY(recovery_backup_file(app, root, record.path));
  auto temp = file;
  temp += ".tmp";
  // The copy is what must survive a crash, so it reaches the disk before it
  // replaces the previous one.
  if (auto failed = replace_file(file, temp, json::to_json(record))) return std::move(failed->error);
  return {};
}

Result<void> clear_recovery_backup(App& app, VaultState& state, std::string path) {
  auto root = TRY(recorded_vault_root(state));
  auto file = TRY(recovery_backup_file(app, root, path));
  if (!metadata_readable(file)) return {};
  if (unlink(file.c_str()) != 0) return io_error(errno);
  return {};
}

Result<std::vector<RecoveryBackup>> list_recovery_backups(App& app, VaultState& state) {
  auto root = TRY(recorded_vault_root(state));
  std::string vault_path = path_text(root);
  auto dir_path = TRY(recovery_dir(app));
  auto dir = TRY(Directory::open(dir_path));
  std::vector<RecoveryBackup> backups;
  for (const auto& entry : TRY(dir.entries())) {
    if (!has_json_extension(entry.name)) continue;
    auto bytes = read_listed_file(dir.fd(), entry.name);
    if (!bytes) continue;
    auto record = json::read<RecoveryBackup>(*bytes);
    if (!record.ok() || record->vault_path != vault_path) continue;
    backups.push_back(std::move(record).value());
  }
  std::stable_sort(backups.begin(), backups.end(),
                   [](const RecoveryBackup& a, const RecoveryBackup& b) { return a.updated_at > b.updated_at; });
  return backups;
}

}  // namespace larkpen
