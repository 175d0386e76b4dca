/*
 * Wraps POSIX calls so that a failure comes back as a value built from errno. Most functions first
 * turn the path into a C string with system_path, make the call, and hand errno to io_error before
 * another call can overwrite it; rename_no_replace and create_new_file return the bare number so
 * that callers can branch on it. FileDescriptor owns what is opened, so the early returns leak
 * nothing. Reading is layered: the text form checks the bytes form, which drops the metadata of
 * the full read. Removing a tree recurses through open folder descriptors rather than paths.
 */
#include "vault/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "text/text.h"

namespace larkpen {

namespace {

// Lets DirHandle close the listing on each return path; closedir also closes the descriptor given
// to fdopendir.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Removes everything inside the open folder `dir_fd`; never follows a link,
// because every entry is opened relative to its parent with O_NOFOLLOW.
Result<void> remove_contents(int dir_fd) {
  // The listing takes ownership of its descriptor, so it gets a duplicate and dir_fd stays open
  // for the unlinkat and openat calls and for the caller.
  int listing_fd = dup(dir_fd);
  if (listing_fd < 0) return io_error(errno);
  DirHandle dir(fdopendir(listing_fd));
  if (!dir) {
    // Saved first, because close may change errno.
    int err = errno;
    close(listing_fd);
    return io_error(err);
  }
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return io_error(errno);
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Tried as a non-folder first, which removes a link itself and not its target. A folder fails
    // with EISDIR on Linux or EPERM under POSIX, and only those two go on to the recursion.
    if (unlinkat(dir_fd, entry->d_name, 0) == 0) continue;
    int err = errno;
    // Already removed by someone else, which is the wanted outcome.
    if (err == ENOENT) continue;
    if (err != EISDIR && err != EPERM) return io_error(err);
    FileDescriptor child(openat(dir_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.valid()) return io_error(errno);
    // The folder must be empty before AT_REMOVEDIR can succeed. Each level of nesting keeps its
    // descriptors open until it returns.
    TRY_VOID(remove_contents(child.get()));
    if (unlinkat(dir_fd, entry->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT) return io_error(errno);
  }
  return {};
}

}  // namespace

std::string io_error_text(int errnum) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(errnum) + ")";
}

Error io_error(int errnum) { return make_error(io_error_text(errnum)); }

Result<const char*> system_path(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) return io_error(EINVAL);
  // Borrowed from the path, so the pointer is valid only while that path lives unchanged.
  return native.c_str();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (m_fd >= 0) close(m_fd);
    m_fd = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (m_fd >= 0) close(m_fd);
}

int FileDescriptor::release() {
  int fd = m_fd;
  m_fd = -1;
  return fd;
}

Result<std::filesystem::path> canonicalize(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&free)> resolved(realpath(c_path, nullptr), &free);
  if (!resolved) return io_error(errno);
  return std::filesystem::path(resolved.get());
}

Result<struct stat> metadata(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  struct stat info {};
  if (stat(c_path, &info) != 0) return io_error(errno);
  return info;
}

Result<struct stat> symlink_metadata(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  struct stat info {};
  if (lstat(c_path, &info) != 0) return io_error(errno);
  return info;
}

// False for any failure of stat, so a dangling link or a folder that may not be searched counts as
// absent too.
bool metadata_readable(const std::filesystem::path& path) { return metadata(path).ok(); }

Result<FileContent> read_file_with_metadata(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  // Opened without blocking and refused unless it is a file or a folder: a
  // pipe or a device named like a note would otherwise hold the caller forever.
  FileDescriptor fd(open(c_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return io_error(errno);
  FileContent content;
  // Asked of the descriptor, not the path, so metadata and bytes belong to the same file even if
  // the name is replaced meanwhile.
  if (fstat(fd.get(), &content.metadata) != 0) return io_error(errno);
  // A folder passes here and fails at the first read, so the caller gets the system's own error
  // for reading a folder.
  if (!S_ISREG(content.metadata.st_mode) && !S_ISDIR(content.metadata.st_mode)) return io_error(EINVAL);
  std::string& bytes = content.bytes;
  // Read straight into the text: its size is known, and a file that grows
  // meanwhile is read on until its end.
  size_t expected = content.metadata.st_size > 0 ? static_cast<size_t>(content.metadata.st_size) : 0;
  // The spare byte leaves room for the read that finds the end: a 100-byte file gets 101, the
  // first read fills 100 and the next returns 0 without growing the buffer.
  bytes.resize(expected + 1);
  size_t used = 0;
  for (;;) {
    // A read into no space returns 0 and would look like the end of the file. A full buffer of 101
    // bytes grows to 4298.
    if (used == bytes.size()) bytes.resize(bytes.size() * 2 + 4096);
    ssize_t n = read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  // Cuts off the unused tail, also when the file turned out shorter than its stated size.
  bytes.resize(used);
  return content;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto content = TRY(read_file_with_metadata(path));
  return std::move(content.bytes);
}

Result<std::string> read_file_text(const std::filesystem::path& path) {
  auto bytes = TRY(read_file_bytes(path));
  if (!is_valid_utf8(bytes)) return make_error(std::string(kInvalidUtf8Text));
  return bytes;
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    // If 4 of 10 bytes were taken, the next round writes the remaining 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<void> write_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
  const char* c_path = TRY(system_path(path));
  FileDescriptor fd(open(c_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return io_error(errno);
  TRY_VOID(write_all(fd.get(), bytes));
  // Closed by hand because close can report a write error that the destructor would ignore;
  // release keeps the destructor from closing it again.
  if (close(fd.release()) != 0) return io_error(errno);
  return {};
}

Result<void> create_dir_all(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  struct stat info {};
  if (stat(c_path, &info) == 0 && S_ISDIR(info.st_mode)) return {};
  if (mkdir(c_path, 0777) == 0) return {};
  int err = errno;
  if (err == ENOENT) {
    auto parent = path.parent_path();
    // Ends the recursion: a relative "a" has an empty parent, and "/" is its own parent.
    if (parent.empty() || parent == path) return io_error(err);
    // For a/b/c with only a present, this call makes a/b, then the second mkdir makes c.
    TRY_VOID(create_dir_all(parent));
    if (mkdir(c_path, 0777) == 0) return {};
    err = errno;
  }
  // Another writer may have made it in the meantime.
  if (err == EEXIST && stat(c_path, &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return io_error(err);
}

Result<void> remove_tree(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  struct stat info {};
  // lstat, so a link to a folder is unlinked below and the folder it leads to is left alone.
  if (lstat(c_path, &info) != 0) return io_error(errno);
  if (!S_ISDIR(info.st_mode)) {
    if (unlink(c_path) != 0) return io_error(errno);
    return {};
  }
  // O_NOFOLLOW makes this fail if a link took the folder's place after the lstat.
  FileDescriptor dir(open(c_path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return io_error(errno);
  TRY_VOID(remove_contents(dir.get()));
  if (rmdir(c_path) != 0) return io_error(errno);
  return {};
}

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::string& c_from = from.native();
  const std::string& c_to = to.native();
  if (c_from.find('\0') != std::string::npos || c_to.find('\0') != std::string::npos) return EINVAL;
  if (syscall(SYS_renameat2, AT_FDCWD, c_from.c_str(), AT_FDCWD, c_to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  // Only these two can mean that the flag or the call is unsupported; others, EEXIST among them,
  // are final answers.
  if (err != EINVAL && err != ENOSYS) return err;
  // File systems without RENAME_NOREPLACE: a hard link refuses an existing
  // name too, but works only for files and not everywhere; what is left
  // falls back to a rename right after checking the name is free.
  struct stat info {};
  if (lstat(c_from.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) {
    if (link(c_from.c_str(), c_to.c_str()) == 0) {
      if (unlink(c_from.c_str()) != 0) return errno;
      return 0;
    }
    // Other link failures, such as a file system without hard links, go on to the checked rename.
    if (errno == EEXIST) return EEXIST;
  }
  // lstat, so a dangling link at the target also counts as a taken name.
  if (lstat(c_to.c_str(), &info) == 0) return EEXIST;
  if (rename(c_from.c_str(), c_to.c_str()) != 0) return errno;
  return 0;
}

Result<void> sync_directory(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  FileDescriptor fd(open(c_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return io_error(errno);
  if (fsync(fd.get()) != 0) return io_error(errno);
  return {};
}

std::variant<FileDescriptor, int> create_new_file(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) return EINVAL;
  int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return FileDescriptor(fd);
}

}  // namespace larkpen
