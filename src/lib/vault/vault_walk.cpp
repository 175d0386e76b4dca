#include "vault/vault_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "fs/file_system.h"
#include "text/text.h"
#include "vault/vault_paths.h"
#include "vault/vault_selection.h"

namespace larkpen {

namespace {

// One open folder on the walk's stack: the folder, the names it listed and
// how far the walk has got through them. Only the folder's descriptor stays
// open while its entries are visited, one per level, and a folder left
// behind stays open only while an entry of it is held.
struct Frame {
  std::shared_ptr<const WalkFolder> folder;
  size_t next = 0;
};

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

std::optional<EntryKind> kind_of(int parent_fd, const DirectoryEntry& child) {
  switch (child.type) {
    case DT_DIR: return EntryKind::Directory;
    case DT_REG: return EntryKind::File;
    case DT_LNK: return EntryKind::Link;
    case DT_UNKNOWN: break;
    default: return EntryKind::Other;
  }
  struct stat st;
  if (fstatat(parent_fd, child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return kind_of_mode(st.st_mode);
}

std::optional<struct stat> entry_metadata(int folder_fd, const char* name) {
  struct stat st;
  if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

int open_entry_for_reading(int folder_fd, const char* name) {
  return openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

bool walk_filter_keeps(WalkFilter filter, std::string_view name, bool top_level) {
  if (name.empty() || name.front() == '.') return false;
  if (!is_valid_utf8(name)) return false;
  if (filter == WalkFilter::Images) return true;
  // A listed entry must be usable through the path it is listed under.
  return name != "node_modules" && is_addressable_name(name, top_level);
}

std::optional<struct stat> WalkEntry::metadata() const { return entry_metadata(m_folder->dir.fd(), m_name.c_str()); }
int WalkEntry::open_for_reading() const { return open_entry_for_reading(m_folder->dir.fd(), m_name.c_str()); }
std::optional<struct stat> HeldEntry::metadata() const {
  return entry_metadata(m_folder->dir.fd(), listed_name().c_str());
}
int HeldEntry::open_for_reading() const { return open_entry_for_reading(m_folder->dir.fd(), listed_name().c_str()); }

std::string HeldEntry::relative() const {
  const std::string& own = listed_name();
  if (m_folder->relative.empty()) return own;
  std::string out;
  out.reserve(m_folder->relative.size() + 1 + own.size());
  out.append(m_folder->relative).append(1, '/').append(own);
  return out;
}

Result<void> walk_vault(const WalkRoot& walk_root, WalkFilter filter, const WalkVisitor& visit) {
  const std::filesystem::path& root = walk_root.path;
  auto root_dir = Directory::open(root);
  if (!root_dir.ok()) return {};
  if (walk_root.identity) TRY_VOID(require_vault_folder(root_dir->fd(), *walk_root.identity));
  std::vector<Frame> stack;
  // A folder that lists part-way fails the walk: what it held is unknown,
  // and an answer without it would look like notes that were removed.
  auto enter = [&](Directory dir, std::string relative) -> Result<void> {
    auto children = dir.entries();
    if (!children.ok()) {
      return make_error(walk_error_text(relative.empty() ? root : root / relative, children.error()));
    }
    stack.push_back(
        Frame{std::make_shared<const WalkFolder>(WalkFolder{std::move(dir), std::move(relative), std::move(children).value()})});
    return {};
  };
  TRY_VOID(enter(std::move(root_dir).value(), std::string()));
  // One buffer for the path of the entry being visited; only a folder that
  // is entered keeps a copy, so files cost no allocation of their own.
  std::string relative;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const WalkFolder& folder = *frame.folder;
    if (frame.next == folder.children.size()) {
      stack.pop_back();
      continue;
    }
    size_t index = frame.next++;
    const DirectoryEntry& child = folder.children[index];
    if (!walk_filter_keeps(filter, child.name, folder.relative.empty())) continue;
    auto kind = kind_of(folder.dir.fd(), child);
    if (!kind) continue;  // vanished between the listing and now
    relative.assign(folder.relative);
    if (!relative.empty()) relative += '/';
    relative += child.name;
    WalkEntry entry(frame.folder, relative, index, *kind);
    if (!visit(entry)) return {};
    if (*kind != EntryKind::Directory) continue;
    auto sub = Directory::open_child(folder.dir.fd(), child.name);
    if (!sub.ok()) continue;  // reported itself, but its contents cannot be seen
    TRY_VOID(enter(std::move(sub).value(), relative));  // invalidates `frame`, which is not used again
  }
  return {};
}

uint64_t listing_time_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

std::optional<std::string> read_open_file(int fd, uint64_t limit) {
  std::optional<uint64_t> known_size;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) known_size = static_cast<uint64_t>(st.st_size);
  // Reads straight into the answer; one byte beyond the known size finds the
  // end (or a file that grew) without a second buffer.
  uint64_t cap = limit + 1;
  std::string out(static_cast<size_t>(std::min<uint64_t>(known_size ? *known_size + 1 : 65536, cap)), '\0');
  size_t length = 0;
  while (length < cap) {
    if (length == out.size()) out.resize(static_cast<size_t>(std::min<uint64_t>(out.size() * 2, cap)));
    ssize_t n = read(fd, out.data() + length, out.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  out.resize(length);
  return out;
}

std::string wire_path(std::string relative) {
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return relative;
}

namespace {
// The position of the extension's dot, or npos when the name has none (a
// name whose only dot is its first character has none).
size_t extension_dot(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}
}  // namespace

std::string note_title(std::string_view file_name) {
  size_t dot = extension_dot(file_name);
  std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
  if (stem.empty() || !is_valid_utf8(stem)) return "Untitled";
  return std::string(stem);
}

}  // namespace larkpen
