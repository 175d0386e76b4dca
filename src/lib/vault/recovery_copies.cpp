#include "vault/recovery_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>

#include "fs/file_system.h"
#include "json/reader.h"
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

// Readable by the user alone, like the session file: the copies hold note text.
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

// How much of a copy too large to read is read to name its note: its record
// begins with the vault's path and the note's path.
constexpr size_t kHeadBytes = 64 * 1024;
// And how much of its end, which holds the time of the copy.
constexpr size_t kTailBytes = 64;

// A listed file, opened without following a link: none for anything but a
// regular file.
struct ListedFile {
  FileDescriptor fd;
  struct stat metadata {};
};

std::optional<ListedFile> open_listed_file(int dir_fd, const std::string& name) {
  FileDescriptor fd(openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ListedFile{std::move(fd), st};
}

// Up to `count` bytes of the file from `offset`.
std::string read_at(int fd, uint64_t offset, size_t count) {
  std::string bytes(count, '\0');
  size_t got = 0;
  while (got < count) {
    ssize_t n = pread(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The JSON string that starts at `at` (its opening quote), read; `at` moves past it.
std::optional<std::string> read_string_at(std::string_view text, size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  for (size_t end = at + 1; end < text.size(); ++end) {
    if (text[end] == '\\') {
      ++end;
    } else if (text[end] == '"') {
      auto value = json::read<std::string>(text.substr(at, end + 1 - at));
      if (!value.ok()) return std::nullopt;
      at = end + 1;
      return std::move(value).value();
    }
  }
  return std::nullopt;
}

// The two paths at the start of a copy's record, as this program writes it:
// {"vaultPath":"…","path":"…", then its text and its time.
std::optional<RecoveryBackup> read_head(std::string_view head) {
  RecoveryBackup copy;
  size_t at = 0;
  for (auto [key, into] : {std::pair{"vaultPath", &copy.vault_path}, std::pair{"path", &copy.path}}) {
    if (at >= head.size() || head[at] != (into == &copy.vault_path ? '{' : ',')) return std::nullopt;
    ++at;
    auto name = read_string_at(head, at);
    if (!name || *name != key || at >= head.size() || head[at] != ':') return std::nullopt;
    ++at;
    auto value = read_string_at(head, at);
    if (!value) return std::nullopt;
    *into = std::move(*value);
  }
  return copy;
}

// The time at the end of a copy's record ("updatedAt":N}), else the file's own time.
uint64_t read_tail_time(std::string_view tail, const struct stat& st) {
  constexpr std::string_view key = "\"updatedAt\":";
  size_t end = tail.find_last_not_of(" \t\r\n");
  size_t at = tail.rfind(key);
  if (end != std::string_view::npos && tail[end] == '}' && at != std::string_view::npos) {
    auto time = json::read<uint64_t>(tail.substr(at + key.size(), end - at - key.size()));
    if (time.ok()) return *time;
  }
  int64_t ms = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// How much of a copy is read.
enum class Reading {
  Text,   // the whole record when the file is within the limit
  Names,  // its vault and note alone, from the file's first bytes where it can
};

// One copy file, read as asked: the whole record, or its note named from
// the file's first bytes without its text (always when the file is over the
// limit, marked too large then); none for a file that is neither.
std::optional<RecoveryBackup> read_copy(int dir_fd, const std::string& name, Reading reading) {
  auto file = open_listed_file(dir_fd, name);
  if (!file) return std::nullopt;
  uint64_t size = static_cast<uint64_t>(file->metadata.st_size);
  if (reading == Reading::Names || size > kMaxCopyFileBytes) {
    auto copy = read_head(read_at(file->fd.get(), 0, kHeadBytes));
    if (copy && size > kMaxCopyFileBytes) {
      copy->updated_at = read_tail_time(read_at(file->fd.get(), size - kTailBytes, kTailBytes), file->metadata);
      copy->too_large = true;
    }
    // A record written otherwise than this program writes it is read whole.
    if (copy || size > kMaxCopyFileBytes) return copy;
  }
  auto bytes = read_file_with_metadata(file->fd.get(), kMaxCopyFileBytes);
  if (!bytes.ok() || bytes->bytes.size() > kMaxCopyFileBytes) return std::nullopt;
  auto stored = json::read<StoredRecoveryBackup>(bytes->bytes);
  if (!stored.ok()) return std::nullopt;
  bool too_large = stored->content.size() > kMaxNoteBytes;
  if (too_large) stored->content.clear();
  return RecoveryBackup{std::move(stored->vault_path), std::move(stored->path), std::move(stored->content),
                        stored->updated_at, too_large};
}

// A copy of this vault, with the name of its file.
struct CopyFile {
  std::string name;
  RecoveryBackup copy;
  // Whether the copy's path is its note's path now (resolve_moved_copies).
  bool placed = true;
};

// The copies of the vault in the folder, each read as asked.
Result<std::vector<CopyFile>> vault_copies(const Directory& dir, const std::string& vault_path, Reading reading) {
  std::vector<CopyFile> copies;
  for (const auto& entry : TRY(dir.entries())) {
    if (!has_json_extension(entry.name)) continue;
    auto copy = read_copy(dir.fd(), entry.name, reading);
    if (!copy || copy->vault_path != vault_path) continue;
    copies.push_back(CopyFile{entry.name, std::move(*copy), true});
  }
  return copies;
}

// Whether the copy's file is named after the note its record names.
bool named_after_record(const VaultFolder& vault, const CopyFile& file) {
  return file.name == recovery_file_name(vault.root.native(), file.copy.path);
}

// Copies whose file took a moved note's name in an earlier run: the notes of
// the vault, by the name their copy would have.
std::map<std::string, std::string> notes_by_copy_name(const VaultFolder& vault) {
  std::map<std::string, std::string> notes;
  (void)walk_vault(WalkRoot(vault.root), WalkFilter::Vault, [&](const WalkEntry& entry) {
    if (entry.kind() == EntryKind::File && is_markdown_name(entry.name())) {
      std::string path(entry.relative());
      notes.emplace(recovery_file_name(vault.root.native(), path), std::move(path));
    }
    return true;
  });
  return notes;
}

// The path of the note each copy belongs to now. A copy whose file took a
// moved note's name while its record still names the old path belongs to the
// note its file is named after: one moved in this run is known, one from an
// earlier run is found in the vault. Any other copy keeps its record's path,
// not known to be its note's.
void resolve_moved_copies(App& app, const VaultFolder& vault, std::vector<CopyFile>& copies) {
  std::optional<std::map<std::string, std::string>> in_vault;
  auto& moved = app.moved_copies();
  std::lock_guard<std::mutex> lock(moved.mutex);
  for (auto& file : copies) {
    if (named_after_record(vault, file)) continue;
    if (auto known = moved.paths.find(file.name); known != moved.paths.end()) {
      file.copy.path = known->second;
      continue;
    }
    if (!in_vault) in_vault = notes_by_copy_name(vault);
    if (auto note = in_vault->find(file.name); note != in_vault->end()) {
      file.copy.path = note->second;
      moved.paths[file.name] = note->second;
    } else {
      file.placed = false;
    }
  }
}

// `path` with `from` (a note or a folder) moved to `to`; none for a path outside it.
std::optional<std::string> moved_path(const std::string& path, const std::string& from, const std::string& to) {
  if (path == from) return to;
  if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/') {
    return to + path.substr(from.size());
  }
  return std::nullopt;
}

}  // namespace

Result<Directory> open_recovery_dir(App& app) {
  auto data_dir = TRY(app.app_data_dir());
  TRY_VOID(create_dir_all(data_dir));
  auto parent = TRY(Directory::open(data_dir));
  if (mkdirat(parent.fd(), "recovery", kPrivateFolder) != 0 && errno != EEXIST) return io_error(errno);
  return Directory::open_child(parent.fd(), "recovery");
}

Result<void> save_recovery_backup(App& app, const std::filesystem::path& root, std::string path, std::string content) {
  TRY(resolve_vault_path(root, path));
  StoredRecoveryBackup record{path_text(root), std::move(path), std::move(content), now_ms()};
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

Result<void> clear_recovery_backup(App& app, const std::filesystem::path& root, std::string path) {
  auto dir = TRY(open_recovery_dir(app));
  std::string name = recovery_file_name(root.native(), path);
  struct stat st;
  if (fstatat(dir.fd(), name.c_str(), &st, 0) != 0) return {};
  if (unlinkat(dir.fd(), name.c_str(), 0) != 0) return io_error(errno);
  return {};
}

Result<std::vector<RecoveryBackup>> list_recovery_backups(App& app, const VaultFolder& vault) {
  auto dir = TRY(open_recovery_dir(app));
  auto files = TRY(vault_copies(dir, path_text(vault.root), Reading::Text));
  resolve_moved_copies(app, vault, files);
  std::vector<RecoveryBackup> backups;
  backups.reserve(files.size());
  for (auto& file : files) backups.push_back(std::move(file.copy));
  std::stable_sort(backups.begin(), backups.end(),
                   [](const RecoveryBackup& a, const RecoveryBackup& b) { return a.updated_at > b.updated_at; });
  return backups;
}

void follow_recovery_copies(App& app, const VaultFolder& vault, std::string from, std::string to) {
  // The task runs after the copies stored before the move, and goes by the
  // copies alone: the vault may have changed again by then.
  app.runtime().spawn_ordered([&app, vault, from = std::move(from), to = std::move(to)] {
    auto dir = open_recovery_dir(app);
    if (!dir.ok()) return;
    auto files = vault_copies(*dir, path_text(vault.root), Reading::Names);
    if (!files.ok()) return;
    resolve_moved_copies(app, vault, *files);
    auto& moved = app.moved_copies();
    for (const auto& file : *files) {
      auto target = file.placed ? moved_path(file.copy.path, from, to) : std::nullopt;
      if (!target) continue;
      std::string name = recovery_file_name(vault.root.native(), *target);
      // The copy stays where it is when the new name is taken: nothing is overwritten.
      if (rename_no_replace_at(dir->fd(), file.name, dir->fd(), name) != 0) continue;
      std::lock_guard<std::mutex> lock(moved.mutex);
      moved.paths.erase(file.name);
      moved.paths[name] = *target;
    }
  });
}

namespace arg {

Result<VaultFolder> RecordedVault::take(const Source& source) const { return recorded_vault(source.app.vault_state()); }

}  // namespace arg

}  // namespace larkpen
