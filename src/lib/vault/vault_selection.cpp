/*
 * Keeps the chosen vault as a root path plus the device and inode numbers of the folder that was
 * opened, and hands out copies of that record taken under the state's lock. open_vault makes the
 * record; later calls compare it with what the path names now, by path in selected_vault and by
 * open descriptor in open_vault_folder. File access then descends from the checked root descriptor
 * instead of resolving the full path again. restore_vault reads back the path that choose_vault
 * had written to vault.json.
 */
#include "vault/vault_selection.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "json/reader.h"
#include "json/writer.h"
#include "fs/file_system.h"
#include "vault/vault_paths.h"

namespace larkpen {

namespace {

// The last path component is the display name, so "/home/Notes" shows as "Notes". A root without
// one, such as "/", or one that is not valid UTF-8 shows as "Vault".
VaultInfo vault_info(const std::filesystem::path& root) {
  std::string name = "Vault";
  std::filesystem::path last = root.filename();
  if (!last.empty() && is_valid_utf8(last.native())) name = last.native();
  return VaultInfo{std::move(name), path_text(root)};
}

}  // namespace

Result<VaultFolder> recorded_vault(VaultState& state) {
  auto guard = TRY(state.root.lock());
  if (!guard->has_value()) return make_error("尚未选择 Vault");
  // The first star reaches the optional behind the lock and the second the folder in it; the copy
  // is made before the guard lets go.
  return **guard;
}

namespace {

// An inode number is unique only within one file system, so the device number is needed beside it.
FolderIdentity identity_of(const struct stat& st) { return FolderIdentity{st.st_dev, st.st_ino}; }

}  // namespace

Result<VaultFolder> selected_vault(VaultState& state) {
  auto vault = TRY(recorded_vault(state));
  // The lock is released: the look at the disk happens outside it.
  auto now = metadata(vault.root);
  // Any failure to read the metadata passes here, not only a missing folder; open_vault_folder
  // compares the identity again on the descriptor it opens.
  if (now.ok() && identity_of(*now) != vault.identity) return make_error(std::string(kVaultReplaced));
  return vault;
}

Result<std::filesystem::path> selected_vault_root(VaultState& state) { return TRY(selected_vault(state)).root; }

// Works on a descriptor because that keeps referring to the same folder after the check, whatever
// happens to the path.
Result<void> require_vault_folder(int folder_fd, const FolderIdentity& identity) {
  struct stat st;
  if (fstat(folder_fd, &st) != 0) return io_error(errno);
  if (identity_of(st) != identity) return make_error(std::string(kVaultReplaced));
  return {};
}

Result<Directory> open_vault_folder(const VaultFolder& vault, const std::filesystem::path& folder) {
  if (!path_starts_with(folder, vault.root)) return make_error(std::string(kPathLeavesVault));
  auto dir = TRY(Directory::open(vault.root));
  TRY_VOID(require_vault_folder(dir.fd(), vault.identity));
  // With root "/v" and folder "/v/a/b" this is "a/b", so "a" and then "b" are opened; for the root
  // itself it is ".", which the loop skips.
  auto below = folder.lexically_relative(vault.root);
  for (const auto& component : below) {
    if (component.empty() || component == ".") continue;
    auto child = Directory::open_child(dir.fd(), component.native());
    if (!child.ok()) {
      // A link where the resolved folder was; anything else (a file in a
      // folder's place) answers the system's own error.
      struct stat st;
      if (fstatat(dir.fd(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        return make_error(std::string(kPathLeavesVault));
      }
      return std::move(child).error();
    }
    dir = std::move(child).value();
  }
  return dir;
}

Result<FileDescriptor> open_vault_file(const VaultFolder& vault, const std::filesystem::path& file) {
  auto folder = TRY(open_vault_folder(vault, file.parent_path()));
  // Without blocking, so a pipe named like a note cannot hold the read.
  FileDescriptor fd(openat(folder.fd(), file.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.valid()) return fd;
  // With O_NOFOLLOW, openat reports ELOOP when the last component is itself a link.
  if (errno == ELOOP) return make_error(std::string(kPathLeavesVault));
  return io_error(errno);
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
  // The identity is that of the folder whose listing opened, so a swap
  // between the checks above and here is caught on the next command.
  auto listing = Directory::open(*canonical);
  if (!listing.ok()) return make_error("Vault 目录不可读");
  struct stat opened;
  if (fstat(listing->fd(), &opened) != 0) return make_error("Vault 目录不可读");
  // Saved before the state changes, so a failed write returns with the earlier vault still
  // selected.
  if (remember == Remember::Yes) {
    json::Object object;
    object.emplace("path", json::Value(path_text(*canonical)));
    auto file = TRY(vault_config_file(app));
    TRY_VOID(write_file_in_place(file, json::write(json::Value(std::move(object)))));
  }
  {
    auto guard = TRY(state.root.lock());
    *guard = VaultFolder{*canonical, identity_of(opened)};
  }
  return vault_info(*canonical);
}

Result<VaultInfo> choose_vault(App& app, VaultState& state, std::string path) {
  return open_vault(app, state, path, Remember::Yes);
}

// No saved file, no "path" string in it, or a folder that no longer opens all answer an empty
// optional, while a file that cannot be read or parsed is an error.
Result<std::optional<VaultInfo>> restore_vault(App& app, VaultState& state) {
  auto file = TRY(vault_config_file(app));
  if (!metadata_readable(file)) return std::optional<VaultInfo>();
  auto text = TRY(read_file_text(file));
  auto value = TRY(json::parse(text));
  const json::Value* path = value.find("path");
  if (path == nullptr || !path->is_string()) return std::optional<VaultInfo>();
  // Remember::No leaves vault.json as it is, so a folder that is only absent for now can be
  // restored on a later start.
  auto opened = open_vault(app, state, path->as_string(), Remember::No);
  if (!opened.ok()) return std::optional<VaultInfo>();
  return std::optional<VaultInfo>(std::move(opened).value());
}

}  // namespace larkpen
