#include "vault/recovery_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Reads one listed file; none for anything but a readable regular file (a
// link is not followed).
std::optional<std::string> read_listed_file(int dir_fd, const std::string& name) {
  FileDescriptor fd(openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return read_open_file(fd.get());
}

// Readable by the user alone, like the session file: the copies hold note text.
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

}  // namespace

Result<Directory> open_recovery_dir(App& app) {
  auto data_dir = TRY(app.app_data_dir());
  TRY_VOID(create_dir_all(data_dir));
  auto parent = TRY(Directory::open(data_dir));
  if (mkdirat(parent.fd(), "recovery", kPrivateFolder) != 0 && errno != EEXIST) return io_error(errno);
  return Directory::open_child(parent.fd(), "recovery");
}

Result<void> save_recovery_backup(App& app, VaultState& state, std::string path, std::string content) {
  auto root = TRY(recorded_vault_root(state));
  TRY(resolve_vault_path(root, path));
  RecoveryBackup record{path_text(root), std::move(path), std::move(content), now_ms()};
  auto dir = TRY(open_recovery_dir(app));
  std::string name = recovery_file_name(root.native(), record.path);
  // The copy is what must survive a crash, so it reaches the disk before it
  // replaces the previous one.
  ReplaceOptions options;
  options.mode = kPrivateFile;
  if (auto failed = replace_file_at(dir, name, name + ".tmp", json::to_json(record), options)) {
    return std::move(failed->error);
  }
  return {};
}

Result<void> clear_recovery_backup(App& app, VaultState& state, std::string path) {
  auto root = TRY(recorded_vault_root(state));
  auto dir = TRY(open_recovery_dir(app));
  std::string name = recovery_file_name(root.native(), path);
  struct stat st;
  if (fstatat(dir.fd(), name.c_str(), &st, 0) != 0) return {};
  if (unlinkat(dir.fd(), name.c_str(), 0) != 0) return io_error(errno);
  return {};
}

Result<std::vector<RecoveryBackup>> list_recovery_backups(App& app, VaultState& state) {
  auto root = TRY(recorded_vault_root(state));
  std::string vault_path = path_text(root);
  auto dir = TRY(open_recovery_dir(app));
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
