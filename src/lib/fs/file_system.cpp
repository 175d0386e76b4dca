/*
 * Wraps Linux file calls so that a failure comes back as a value, either an Error with the
 * system's text or a bare errno. Functions that take a path refuse a NUL byte and then work on a
 * descriptor, several by passing AT_FDCWD to their variant for open folders. Directory supplies
 * the listings and the folder descriptor that removal and replacement work through. A replace runs
 * in a fixed order: temporary file, permissions, content, flush, optional check, close, rename,
 * folder flush. The atomics below are shared by all threads and change behaviour only once a test
 * sets them.
 */
#include "fs/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "text/text.h"

namespace larkpen {

namespace {

// Zero means no injected failure; the entry count beside it matters only while this is nonzero.
std::atomic<int> g_listing_failure{0};
std::atomic<size_t> g_listing_failure_after{0};
std::atomic<ReplaceProbe> g_replace_probe{nullptr};

void report(ReplaceStep step) {
  // The probe is loaded once, so it cannot turn null between the check and the call.
  if (auto probe = g_replace_probe.load()) probe(step);
}

// Removes everything inside the open folder; never follows a link, because
// every entry is opened relative to its parent with O_NOFOLLOW.
Result<void> remove_contents(const Directory& dir) {
  // The whole listing is in memory before the first removal, so deleting entries cannot disturb
  // the reading of the folder.
  auto entries = TRY(dir.entries());
  for (const auto& entry : entries) {
    const char* name = entry.name.c_str();
    // Each entry is first tried as a file, which spares a look at its type. Linux answers EISDIR
    // for a folder and POSIX allows EPERM, so both lead on to the folder branch.
    if (unlinkat(dir.fd(), name, 0) == 0) continue;
    int err = errno;
    // Someone else removed the entry first, which is the result wanted here.
    if (err == ENOENT) continue;
    if (err != EISDIR && err != EPERM) return io_error(err);
    // A plain file that gave EPERM also comes this way; O_DIRECTORY refuses it, and the error of
    // that open is the one returned.
    auto child = TRY(Directory::open_child(dir.fd(), entry.name));
    TRY_VOID(remove_contents(child));
    if (unlinkat(dir.fd(), name, AT_REMOVEDIR) != 0 && errno != ENOENT) return io_error(errno);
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
  // The pointer returned below borrows from the path, so the caller must keep that path alive and
  // unchanged while using it.
  if (native.find('\0') != std::string::npos) return io_error(EINVAL);
  return native.c_str();
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor and then go on holding its number.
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
  // Ownership passes to the caller: with -1 left behind, the destructor closes nothing.
  int fd = m_fd;
  m_fd = -1;
  return fd;
}

Result<std::filesystem::path> canonicalize(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  // realpath allocates the result itself when given no buffer, so it has to be released with free.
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

bool metadata_readable(const std::filesystem::path& path) { return metadata(path).ok(); }

Result<FileContent> read_file_with_metadata(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  // Opened without blocking and refused unless it is a file or a folder: a
  // pipe or a device named like a note would otherwise hold the caller forever.
  FileDescriptor fd(open(c_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return io_error(errno);
  return read_file_with_metadata(fd.get());
}

// Reads from the descriptor's current position. The limit must stay below UINT64_MAX, because
// limit + 1 is used as the cap and would wrap to zero; the default is the largest value that fits.
Result<FileContent> read_file_with_metadata(int fd, uint64_t limit) {
  FileContent content;
  // The descriptor is asked, not the path, so metadata and bytes belong to the same file even if
  // the name is given to another one meanwhile.
  if (fstat(fd, &content.metadata) != 0) return io_error(errno);
  // A folder passes this test; unless the size check returns first, the read below then fails with
  // EISDIR.
  if (!S_ISREG(content.metadata.st_mode) && !S_ISDIR(content.metadata.st_mode)) return io_error(EINVAL);
  // Some files, such as those under /proc, report size 0 and still have content. They start with a
  // one-byte buffer and rely on the growth in the loop.
  uint64_t expected = content.metadata.st_size > 0 ? static_cast<uint64_t>(content.metadata.st_size) : 0;
  // The bytes stay empty here, so the caller has to compare st_size with its limit to tell this
  // from an empty file.
  if (expected > limit) return content;
  std::string& bytes = content.bytes;
  // Read straight into the text: its size is known, and a file that grows
  // meanwhile is read on until its end or one byte past the limit.
  uint64_t cap = limit + 1;
  // The spare byte lets the end of the file show without growing the buffer. A 10-byte file gets
  // 11 bytes: the first read fills 10, the second asks for 1 and gets 0.
  bytes.resize(static_cast<size_t>(expected + 1));
  size_t used = 0;
  while (used < cap) {
    // Only a file longer than its reported size gets here. A one-byte buffer grows to 1 * 2 + 4096
    // = 4098 bytes, and no growth goes beyond the cap.
    if (used == bytes.size()) bytes.resize(static_cast<size_t>(std::min<uint64_t>(bytes.size() * 2 + 4096, cap)));
    ssize_t n = read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  // Cuts off the spare byte and whatever growth was not filled.
  bytes.resize(used);
  return content;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  auto content = TRY(read_file_with_metadata(path));
  // A member of a local is not moved on return by itself, so without the explicit move the whole
  // content would be copied.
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
    // A short write took only the front of the view, and the next round goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<void> write_file_in_place(const std::filesystem::path& path, std::string_view bytes) {
  const char* c_path = TRY(system_path(path));
  // O_TRUNC empties the file at once, so a failure after this line leaves it empty or partly
  // written. replace_file keeps the old content in place until its rename.
  FileDescriptor fd(open(c_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return io_error(errno);
  TRY_VOID(write_all(fd.get(), bytes));
  // Some file systems report a delayed write error only at close, so its result counts. The
  // descriptor is released first so that the destructor does not close it again.
  if (close(fd.release()) != 0) return io_error(errno);
  return {};
}

// Tries the deepest folder first and climbs only when a parent is missing. For a/b/c with only a
// present, the first mkdir gives ENOENT, the recursive call makes a/b, and the second mkdir makes
// c.
Result<void> create_dir_all(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  struct stat info {};
  if (stat(c_path, &info) == 0 && S_ISDIR(info.st_mode)) return {};
  if (mkdir(c_path, 0777) == 0) return {};
  int err = errno;
  if (err == ENOENT) {
    auto parent = path.parent_path();
    // A single relative name has an empty parent and the root is its own parent; both would leave
    // the recursion nowhere to go.
    if (parent.empty() || parent == path) return io_error(err);
    TRY_VOID(create_dir_all(parent));
    if (mkdir(c_path, 0777) == 0) return {};
    err = errno;
  }
  // Another writer may have made it in the meantime.
  if (err == EEXIST && stat(c_path, &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return io_error(err);
}

Result<void> remove_tree(const std::filesystem::path& path) {
  TRY(system_path(path));
  return remove_tree_at(AT_FDCWD, path.native());
}

Result<void> remove_tree_at(int folder_fd, const std::string& name) {
  if (name.find('\0') != std::string::npos) return io_error(EINVAL);
  const char* c_name = name.c_str();
  struct stat info {};
  // The entry itself is examined, so a link to a folder is unlinked as a link and the folder
  // behind it is left alone.
  if (fstatat(folder_fd, c_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return io_error(errno);
  if (!S_ISDIR(info.st_mode)) {
    if (unlinkat(folder_fd, c_name, 0) != 0) return io_error(errno);
    return {};
  }
  // If the folder was swapped for a link since the check above, O_NOFOLLOW makes this open fail,
  // and the link's target is not emptied.
  FileDescriptor fd(openat(folder_fd, c_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return io_error(errno);
  TRY_VOID(remove_contents(Directory::adopt(std::move(fd))));
  // This removal needs an empty folder, so an entry added since the listing makes it fail with
  // ENOTEMPTY.
  if (unlinkat(folder_fd, c_name, AT_REMOVEDIR) != 0) return io_error(errno);
  return {};
}

int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename_no_replace_at(AT_FDCWD, from.native(), AT_FDCWD, to.native());
}

int rename_no_replace_at(int from_fd, const std::string& from, int to_fd, const std::string& to) {
  if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos) return EINVAL;
  const char* c_from = from.c_str();
  const char* c_to = to.c_str();
  if (syscall(SYS_renameat2, from_fd, c_from, to_fd, c_to, RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  // EINVAL comes from a file system that lacks the flag and ENOSYS from a kernel that lacks the
  // call. Other errors are real answers and must not reach the fallback.
  if (err != EINVAL && err != ENOSYS) return err;
  // File systems without RENAME_NOREPLACE: a hard link refuses an existing
  // name too, but works only for files and not everywhere; what is left
  // falls back to a rename right after checking the name is free.
  struct stat info {};
  if (fstatat(from_fd, c_from, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) {
    if (linkat(from_fd, c_from, to_fd, c_to, 0) == 0) {
      // For a moment the file has both names. If the old one cannot be removed, both remain and
      // the caller gets the errno.
      if (unlinkat(from_fd, c_from, 0) != 0) return errno;
      return 0;
    }
    // Other link errors, such as EPERM where hard links are not supported, go on to the check and
    // rename below.
    if (errno == EEXIST) return EEXIST;
  }
  // The name is checked without following links, so even a dangling link counts as taken.
  if (fstatat(to_fd, c_to, &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (renameat(from_fd, c_from, to_fd, c_to) != 0) return errno;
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
  return create_new_file_at(AT_FDCWD, path.native());
}

std::variant<FileDescriptor, int> create_new_file_at(int folder_fd, const std::string& name) {
  if (name.find('\0') != std::string::npos) return EINVAL;
  int fd = openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // The two results cannot be confused: a bare int is an errno, while a descriptor is wrapped in
  // FileDescriptor.
  if (fd < 0) return errno;
  return FileDescriptor(fd);
}

}  // namespace larkpen

namespace larkpen {

Result<Directory> Directory::open(const std::filesystem::path& path) {
  const char* c_path = TRY(system_path(path));
  FileDescriptor fd(::open(c_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return io_error(errno);
  return Directory(std::move(fd));
}

Result<Directory> Directory::open_child(int parent_fd, const std::string& name) {
  FileDescriptor fd(openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return io_error(errno);
  return Directory(std::move(fd));
}

// Although const, this moves the read position of the shared descriptor, so two listings through
// one Directory must not overlap.
Result<std::vector<DirectoryEntry>> Directory::entries() const {
  // Read straight from the folder's own descriptor, from its start, many
  // entries a call: no listing stream to open and close for every folder.
  if (lseek(m_fd.get(), 0, SEEK_SET) < 0) return io_error(errno);
  // The records are read in place as dirent64, so the buffer needs that type's alignment.
  alignas(dirent64) char buffer[32 * 1024];
  std::vector<DirectoryEntry> entries;
  const int injected = g_listing_failure.load();
  // With a count of 3, the fourth entry fails. A folder of exactly three fails too, at the read
  // that would have reported its end, so a count equal to the folder's size still takes effect.
  auto failing = [&] { return injected != 0 && entries.size() >= g_listing_failure_after.load(); };
  for (;;) {
    ssize_t got = getdents64(m_fd.get(), buffer, sizeof buffer);
    if (got < 0) return io_error(errno);
    if (failing()) return io_error(injected);
    if (got == 0) return entries;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      // Records differ in length, so the step comes from the record itself. It is taken before the
      // dot entries are skipped, or the loop would stay on them.
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (failing()) return io_error(injected);
      entries.push_back(DirectoryEntry{std::string(name), entry->d_type});
    }
  }
}

Result<std::vector<DirectoryEntry>> read_directory(const std::filesystem::path& path) {
  auto dir = TRY(Directory::open(path));
  return dir.entries();
}

void inject_listing_failure(int errnum, size_t after) {
  // The count is stored before the error number, so a listing that sees the new failure also sees
  // its count.
  g_listing_failure_after.store(after);
  g_listing_failure.store(errnum);
}

void set_replace_probe(ReplaceProbe probe) { g_replace_probe.store(probe); }

namespace {

ReplaceFailure failed(ReplaceStage stage, Error error) { return ReplaceFailure{stage, std::move(error)}; }

// Writes and flushes the open temporary file; under a probe in two halves,
// so a test can stop between them.
std::optional<ReplaceFailure> write_and_flush(int fd, std::string_view bytes) {
  if (g_replace_probe.load() != nullptr) {
    // The first half is rounded down: of 5 bytes, 2 are written before the probe is told and 3
    // after it.
    if (auto written = write_all(fd, bytes.substr(0, bytes.size() / 2)); !written.ok()) {
      return failed(ReplaceStage::Write, std::move(written).error());
    }
    report(ReplaceStep::HalfWritten);
    bytes.remove_prefix(bytes.size() / 2);
  }
  if (auto written = write_all(fd, bytes); !written.ok()) return failed(ReplaceStage::Write, std::move(written).error());
  report(ReplaceStep::Written);
  // The content has to be on disk before the rename, or a crash could leave the target's name on a
  // file with missing data.
  if (fsync(fd) != 0) return failed(ReplaceStage::Flush, io_error(errno));
  report(ReplaceStep::Flushed);
  return std::nullopt;
}

}  // namespace

std::optional<ReplaceFailure> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                                           std::string_view bytes, const ReplaceOptions& options) {
  auto c_target = system_path(target);
  if (!c_target.ok()) return failed(ReplaceStage::Create, std::move(c_target).error());
  auto c_temp = system_path(temp);
  if (!c_temp.ok()) return failed(ReplaceStage::Create, std::move(c_temp).error());
  auto folder = Directory::open(target.parent_path());
  if (!folder.ok()) return failed(ReplaceStage::Create, std::move(folder).error());
  // Only the last part of temp is used: the file is made in target's folder, whatever folder temp
  // names. The target needs a folder part itself, because an empty parent path cannot be opened.
  return replace_file_at(*folder, target.filename().native(), temp.filename().native(), bytes, options);
}

std::optional<ReplaceFailure> replace_file_at(const Directory& folder, const std::string& target,
                                              const std::string& temp, std::string_view bytes,
                                              const ReplaceOptions& options) {
  if (target.find('\0') != std::string::npos || temp.find('\0') != std::string::npos) {
    return failed(ReplaceStage::Create, io_error(EINVAL));
  }
  const int dir = folder.fd();
  // A stale temporary file (or a link planted under its name) goes first;
  // the new one is then created exclusively without following links.
  unlinkat(dir, temp.c_str(), 0);
  FileDescriptor fd(
      openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode.value_or(0666)));
  if (!fd.valid()) return failed(ReplaceStage::Create, io_error(errno));
  // Common exit for failures once the temporary file exists. The error is built from errno before
  // the call, so the close and unlink in here cannot change it. After a failed close the
  // descriptor has already been released, and the assignment closes nothing.
  auto fail = [&](ReplaceStage stage, Error error) {
    fd = FileDescriptor();
    unlinkat(dir, temp.c_str(), 0);
    return failed(stage, std::move(error));
  };
  // openat reduces the mode by the umask, for example 0666 to 0644 under umask 022; fchmod then
  // sets exactly the mode asked for.
  if (options.mode) {
    if (fchmod(fd.get(), *options.mode) != 0) return fail(ReplaceStage::Create, io_error(errno));
  } else if (struct stat existing {}; fstatat(dir, target.c_str(), &existing, 0) == 0 && S_ISREG(existing.st_mode)) {
    // A file its owner made private must not become readable by others
    // through a save.
    (void)fchmod(fd.get(), existing.st_mode & 07777);
  }
  report(ReplaceStep::TempCreated);
  if (auto written = write_and_flush(fd.get(), bytes)) return fail(written->stage, std::move(written->error));
  if (options.before_rename) {
    struct stat info {};
    // Taken after the last write, so size and times describe the content about to appear at
    // target.
    if (fstat(fd.get(), &info) != 0) return fail(ReplaceStage::Flush, io_error(errno));
    if (auto checked = options.before_rename(info); !checked.ok()) {
      return fail(ReplaceStage::Flush, std::move(checked).error());
    }
  }
  // Closed before the rename, so that a late write error can still stop the replace while the
  // target is intact.
  if (close(fd.release()) != 0) return fail(ReplaceStage::Flush, io_error(errno));
  // The rename swaps the name in one step: whoever opens target gets the whole old file or the
  // whole new one.
  if (renameat(dir, temp.c_str(), dir, target.c_str()) != 0) return fail(ReplaceStage::Rename, io_error(errno));
  report(ReplaceStep::Replaced);
  // The rename reaches the disk with its folder; a failure here no longer
  // changes the outcome, the target has been replaced.
  (void)fsync(dir);
  return std::nullopt;
}

}  // namespace larkpen
