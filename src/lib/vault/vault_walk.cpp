#include "vault/vault_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "text/text.h"

namespace larkpen {

namespace {

struct Child {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN asks for an lstat
};

// One open folder on the walk's stack: its descriptor, the names it listed
// and how far the walk has got through them.
struct Frame {
  int fd;
  std::string relative;  // "" for the root
  std::vector<Child> children;
  size_t next = 0;
};

// Lists a folder whole and closes the listing, keeping only the descriptor,
// so at most one descriptor per level stays open.
bool list_children(int fd, std::vector<Child>& out) {
  int listing_fd = dup(fd);
  if (listing_fd < 0) return false;
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) {
    close(listing_fd);
    return false;
  }
  while (true) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    out.push_back(Child{std::string(name), entry->d_type});
  }
  closedir(dir);
  return true;
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::Link;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::File;
  return EntryKind::Other;
}

std::optional<EntryKind> kind_of(int parent_fd, const Child& child) {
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

}  // namespace

bool walk_filter_keeps(WalkFilter filter, std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  if (!is_valid_utf8(name)) return false;
  if (filter != WalkFilter::Images && name == "node_modules") return false;
  return true;
}

std::optional<struct stat> WalkEntry::metadata() const {
  struct stat st;
  std::string name(m_name);
  if (fstatat(m_parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return st;
}

int WalkEntry::open_for_reading() const {
  std::string name(m_name);
  return openat(m_parent_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

void walk_vault(const std::filesystem::path& root, WalkFilter filter, const WalkVisitor& visit) {
  int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return;
  std::vector<Frame> stack;
  stack.push_back(Frame{root_fd, std::string(), {}});
  if (!list_children(root_fd, stack.back().children)) stack.back().children.clear();
  bool stopped = false;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (stopped || frame.next == frame.children.size()) {
      close(frame.fd);
      stack.pop_back();
      continue;
    }
    const Child& child = frame.children[frame.next++];
    if (!walk_filter_keeps(filter, child.name)) continue;
    auto kind = kind_of(frame.fd, child);
    if (!kind) continue;  // vanished between the listing and now
    std::string relative = frame.relative.empty() ? child.name : frame.relative + "/" + child.name;
    WalkEntry entry(frame.fd, relative, child.name, *kind);
    if (!visit(entry)) {
      stopped = true;
      continue;
    }
    if (*kind != EntryKind::Directory) continue;
    int fd = openat(frame.fd, child.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;  // reported itself, but its contents cannot be seen
    Frame sub{fd, std::move(relative), {}};
    if (!list_children(fd, sub.children)) sub.children.clear();
    stack.push_back(std::move(sub));  // invalidates `frame`, which is not used again
  }
}

uint64_t listing_time_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

std::optional<std::string> read_open_file(int fd, uint64_t limit, std::optional<uint64_t> known_size) {
  if (!known_size) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) known_size = static_cast<uint64_t>(st.st_size);
  }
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

std::string wire_path(std::string_view relative) {
  std::string out(relative);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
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
