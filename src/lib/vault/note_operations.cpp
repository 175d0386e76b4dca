#include "vault/note_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs/file_system.h"
#include "vault/vault_paths.h"
#include "vault/vault_selection.h"

namespace larkpen {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOnlyReadMarkdown = "只能读取 Vault 中的 Markdown 文件";
constexpr std::string_view kOnlyWriteMarkdown = "只能写入 Markdown 文件";

Error error_text(std::string_view text) { return make_error(std::string(text)); }

// Where a note's folder is or will be: the canonical path of its nearest
// folder that exists, which must lie inside the root, and the missing rest
// below it. Nothing is created, so this is checked before anything on disk
// is looked at or made; a vault folder that is gone is never made again.
struct NoteFolder {
  fs::path existing;
  fs::path missing;
};

Result<NoteFolder> locate_note_folder(const fs::path& root, const fs::path& folder) {
  fs::path existing = folder;
  fs::path missing;
  while (!symlink_metadata(existing).ok()) {
    fs::path parent = existing.parent_path();
    if (parent.empty() || parent == existing) break;
    missing = missing.empty() ? existing.filename() : existing.filename() / missing;
    existing = parent;
  }
  auto canonical_existing = TRY(canonicalize(existing));
  if (!path_starts_with(canonical_existing, root)) return missing_folder_error(root, kPathLeavesVault);
  return NoteFolder{std::move(canonical_existing), std::move(missing)};
}

// Creates the missing rest below the located folder, so a link inside the
// vault can never make a folder appear outside it.
Result<fs::path> create_note_folder(const fs::path& root, const NoteFolder& located) {
  fs::path target = located.missing.empty() ? located.existing : located.existing / located.missing;
  TRY_VOID(create_dir_all(target));
  auto canonical = TRY(canonicalize(target));
  if (!path_starts_with(canonical, root)) return error_text(kPathLeavesVault);
  return canonical;
}

Result<fs::path> make_note_folder(const fs::path& root, const fs::path& folder) {
  return create_note_folder(root, TRY(locate_note_folder(root, folder)));
}

// The time a checked save compares with: that of the file the page read,
// the note itself or, for a link, its target while that lies inside the
// vault. None when there is no such file, so the save goes ahead; a link
// leading out of the vault is then replaced, never followed or reported on.
// The target is looked at through its folder opened from the vault, so a
// folder swapped for a link since the check gives no outside file's time.
Result<std::optional<uint64_t>> time_on_disk(const VaultFolder& vault, const NoteFolder& located,
                                             const fs::path& file_name) {
  if (!located.missing.empty()) return std::optional<uint64_t>();
  auto target = canonicalize(located.existing / file_name);
  if (!target.ok() || !path_starts_with(*target, vault.root)) return std::optional<uint64_t>();
  auto folder = open_vault_folder(vault, target->parent_path());
  struct stat info;
  if (!folder.ok() || fstatat(folder->fd(), target->filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISLNK(info.st_mode)) {
    return std::optional<uint64_t>();
  }
  return std::optional<uint64_t>(TRY(time_ms(info.st_mtim.tv_sec, info.st_mtim.tv_nsec)));
}

// A name that the page could not address would hide the entry from the
// listings; the desktop's file system refuses such names too.
Result<void> require_addressable(const fs::path& root, const fs::path& entry) {
  if (!is_addressable_name(entry.filename().native(), entry.parent_path() == root)) return io_error(EINVAL);
  return {};
}

// An existing entry as the page names it: the link itself when the path ends
// in a link, never its target. The target must still lie strictly inside the
// root, as resolve_existing_entry requires.
Result<fs::path> resolve_entry_itself(const fs::path& root, std::string_view relative) {
  TRY(resolve_existing_entry(root, relative));
  auto joined = TRY(resolve_vault_path(root, relative));
  auto parent = canonicalize(joined.parent_path());
  if (!parent.ok()) return error_text(kTargetMissing);
  fs::path itself = *parent / joined.filename();
  if (!path_starts_with(itself, root) || itself == root) return error_text(kPathLeavesOrIsRoot);
  if (!symlink_metadata(itself).ok()) return error_text(kTargetMissing);
  return itself;
}

// The checked note's text, read from the file that was opened through the
// vault, so a folder swapped for a link since the check is never read through.
// A note larger than a note may be is refused before any of it is read,
// and one that grew past that while it was read is refused too.
Result<FileContent> read_note_file(const VaultFolder& vault, const fs::path& canonical) {
  auto fd = TRY(open_vault_file(vault, canonical));
  auto content = TRY(read_file_with_metadata(fd.get(), kMaxNoteBytes));
  if (content.bytes.size() > kMaxNoteBytes || static_cast<uint64_t>(content.metadata.st_size) > kMaxNoteBytes) {
    return error_text(kNoteTooLarge);
  }
  if (!is_valid_utf8(content.bytes)) return make_error(std::string(kInvalidUtf8Text));
  return content;
}

bool is_folder_itself(const fs::path& path) {
  auto info = symlink_metadata(path);
  return info.ok() && S_ISDIR(info->st_mode);
}

// Week.md -> Week.md.larkpen.tmp, Plan.MD -> Plan.md.larkpen.tmp.
fs::path temp_path_for(const fs::path& note) {
  fs::path temp = note;
  temp.replace_extension("md" + std::string(kNoteTempSuffix));
  return temp;
}

// Writes the text through the temporary sibling and a replacing rename, both
// inside the note's folder opened through the vault. The note's new time is
// taken from the flushed temporary file, so nothing can fail once the note
// has been replaced.
Result<uint64_t> replace_note(const VaultFolder& vault, const fs::path& note, std::string_view content) {
  uint64_t written_at = 0;
  ReplaceOptions options;
  options.before_rename = [&](const struct stat& info) -> Result<void> {
    written_at = TRY(time_ms(info.st_mtim.tv_sec, info.st_mtim.tv_nsec));
    return {};
  };
  auto folder = TRY(open_vault_folder(vault, note.parent_path()));
  if (auto failed = replace_file_at(folder, note.filename().native(), temp_path_for(note).filename().native(), content,
                                    options)) {
    return std::move(failed->error);
  }
  return written_at;
}

struct WriteOutcome {
  bool conflict = false;
  uint64_t modified_at = 0;
};

Result<WriteOutcome> write_note_body(VaultState& state, const std::string& path, const std::string& content,
                                     bool checked, std::optional<uint64_t> expected, bool force) {
  auto vault = TRY(selected_vault(state));
  const fs::path& root = vault.root;
  auto note = TRY(resolve_vault_path(root, path));
  if (!is_markdown_path(note)) return error_text(kOnlyWriteMarkdown);
  // Containment comes first: a path that leads out of the vault never
  // learns anything of what lies there.
  auto located = TRY(locate_note_folder(root, note.parent_path()));
  if (checked && !force) {
    if (auto on_disk = TRY(time_on_disk(vault, located, note.filename()))) {
      if (!expected || *expected != *on_disk) return WriteOutcome{true, *on_disk};
    }
  }
  auto folder = TRY(create_note_folder(root, located));
  auto written_at = TRY(replace_note(vault, folder / note.filename(), content));
  return WriteOutcome{false, written_at};
}

}  // namespace

Result<std::string> read_note(VaultState& state, std::string path) {
  auto vault = TRY(selected_vault(state));
  const fs::path& root = vault.root;
  auto joined = TRY(resolve_vault_path(root, path));
  auto canonical = canonicalize(joined);
  if (!canonical.ok()) return missing_folder_error(root, "笔记不存在");
  if (!path_starts_with(*canonical, root) || !is_markdown_path(*canonical)) return error_text(kOnlyReadMarkdown);
  return std::move(TRY(read_note_file(vault, *canonical)).bytes);
}

Result<NoteSnapshot> read_note_snapshot(VaultState& state, std::string path) {
  auto vault = TRY(selected_vault(state));
  auto canonical = TRY(resolve_existing_entry(vault.root, path));
  if (!is_markdown_path(canonical)) return error_text(kOnlyReadMarkdown);
  // The time comes from the file that was read, taken before its first byte:
  // a note changed or replaced while it is read then carries an older time,
  // so the next checked save reports a conflict instead of overwriting the
  // change unseen. A failed read still answers before a bad time.
  auto content = TRY(read_note_file(vault, canonical));
  auto modified_at = TRY(time_ms(content.metadata.st_mtim.tv_sec, content.metadata.st_mtim.tv_nsec));
  return NoteSnapshot{std::move(content.bytes), modified_at};
}

Result<void> write_note(VaultState& state, std::string path, std::string content) {
  TRY(write_note_body(state, path, content, false, std::nullopt, false));
  return {};
}

Result<WriteNoteResult> write_note_checked(VaultState& state, std::string path, std::string content,
                                          std::optional<uint64_t> expected_modified_at, bool force) {
  auto outcome = TRY(write_note_body(state, path, content, true, expected_modified_at, force));
  return WriteNoteResult{outcome.conflict ? "conflict" : "saved", outcome.modified_at};
}

Result<std::string> create_note(VaultState& state, std::string directory, std::string desired_name,
                                std::string content) {
  auto vault = TRY(selected_vault(state));
  const fs::path& root = vault.root;
  fs::path folder = root;
  if (!is_blank(directory)) folder = TRY(resolve_vault_path(root, directory));
  folder = TRY(make_note_folder(root, folder));
  auto dir = TRY(open_vault_folder(vault, folder));
  std::string stem = note_file_stem(desired_name);
  for (int i = 0; i < kUniqueNameCandidates; ++i) {
    std::string name = note_name_candidate(stem, i);
    auto created = create_new_file_at(dir.fd(), name);
    if (auto* err = std::get_if<int>(&created)) {
      if (*err == EEXIST) continue;
      return io_error(*err);
    }
    FileDescriptor fd = std::move(std::get<FileDescriptor>(created));
    auto written = write_all(fd.get(), content);
    if (written.ok() && fsync(fd.get()) != 0) written = io_error(errno);
    if (!written.ok()) {
      fd = FileDescriptor();
      unlinkat(dir.fd(), name.c_str(), 0);
      return std::move(written).error();
    }
    return answered_path(root, folder / name);
  }
  return error_text(kNoUniqueNoteName);
}

Result<void> create_directory(VaultState& state, std::string path) {
  auto vault = TRY(selected_vault(state));
  const fs::path& root = vault.root;
  auto joined = TRY(resolve_vault_path(root, path));
  auto parent = canonicalize(joined.parent_path());
  if (!parent.ok()) return missing_folder_error(root, "父目录不存在");
  if (!path_starts_with(*parent, root)) return error_text(kPathLeavesVault);
  // The folder gets the trimmed name that was checked, not the raw text.
  auto name = TRY(validate_entry_name(joined.filename().native()));
  fs::path folder = *parent / name;
  TRY_VOID(require_addressable(root, folder));
  // A name holding a NUL byte is refused as the system would refuse it,
  // never cut short at the byte.
  TRY(system_path(folder));
  auto parent_dir = TRY(open_vault_folder(vault, *parent));
  if (mkdirat(parent_dir.fd(), name.c_str(), 0777) != 0) return io_error(errno);
  return {};
}

Result<std::string> rename_entry(VaultState& state, std::string path, std::string new_name) {
  auto vault = TRY(selected_vault(state));
  const fs::path& root = vault.root;
  auto source = TRY(resolve_entry_itself(root, path));
  auto name = TRY(validate_entry_name(new_name));
  fs::path target = source.parent_path() / name;
  constexpr std::string_view kTaken = "同名文件或文件夹已经存在";
  if (metadata_readable(target)) return error_text(kTaken);
  TRY_VOID(require_addressable(root, target));
  auto folder = TRY(open_vault_folder(vault, source.parent_path()));
  if (int err = rename_no_replace_at(folder.fd(), source.filename().native(), folder.fd(), name); err != 0) {
    return err == EEXIST ? error_text(kTaken) : io_error(err);
  }
  return answered_path(root, target);
}

Result<std::string> rename_note_from_title(VaultState& state, std::string path, std::string title) {
  auto vault = TRY(selected_vault(state));
  const fs::path& root = vault.root;
  auto source = TRY(resolve_entry_itself(root, path));
  if (!is_markdown_path(source)) return make_error("只能重命名 Markdown 文件");
  std::string stem = note_file_stem(title);
  fs::path folder = source.parent_path();
  auto dir = TRY(open_vault_folder(vault, folder));
  for (int i = 0; i < kUniqueNameCandidates; ++i) {
    std::string name = note_name_candidate(stem, i);
    fs::path candidate = folder / name;
    if (candidate == source) return path;
    if (metadata_readable(candidate)) continue;
    int err = rename_no_replace_at(dir.fd(), source.filename().native(), dir.fd(), name);
    if (err == 0) return answered_path(root, candidate);
    // Taken in the meantime, or a dangling link of that name: try the next one.
    if (err == EEXIST) continue;
    return io_error(err);
  }
  return error_text(kNoUniqueNoteName);
}

Result<std::string> move_entry(VaultState& state, std::string path, std::string target_directory) {
  auto vault = TRY(selected_vault(state));
  const fs::path& root = vault.root;
  auto source = TRY(resolve_entry_itself(root, path));
  fs::path target = root;
  if (!is_blank(target_directory)) target = TRY(resolve_existing_entry(root, target_directory));
  auto target_info = metadata(target);
  if (!target_info.ok() || !S_ISDIR(target_info->st_mode)) return make_error("移动目标不是文件夹");
  if (is_folder_itself(source) && path_starts_with(target, source)) return make_error("不能把文件夹移动到自身内部");
  fs::path destination = target / source.filename();
  constexpr std::string_view kTaken = "目标目录中已存在同名项目";
  if (metadata_readable(destination)) return error_text(kTaken);
  TRY_VOID(require_addressable(root, destination));
  auto from = TRY(open_vault_folder(vault, source.parent_path()));
  auto to = TRY(open_vault_folder(vault, target));
  const std::string name = source.filename().native();
  if (int err = rename_no_replace_at(from.fd(), name, to.fd(), name); err != 0) {
    return err == EEXIST ? error_text(kTaken) : io_error(err);
  }
  return answered_path(root, destination);
}

Result<void> delete_entry(VaultState& state, std::string path) {
  auto vault = TRY(selected_vault(state));
  auto entry = TRY(resolve_entry_itself(vault.root, path));
  auto folder = TRY(open_vault_folder(vault, entry.parent_path()));
  return remove_tree_at(folder.fd(), entry.filename().native());
}

}  // namespace larkpen
