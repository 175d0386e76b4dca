// Thin POSIX file-system calls for the vault store, the recovery copies and
// the session file. Each failure is the I/O error text of the failed call:
// the system's message, " (os error N)".
// A path holding a NUL byte is refused as the system would refuse an invalid
// name (EINVAL) rather than silently cut short.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace larkpen {

// "No such file or directory (os error 2)".
std::string io_error_text(int errnum);
Error io_error(int errnum);
// The text a read gives for bytes that are not UTF-8 (no system code).
inline constexpr std::string_view kInvalidUtf8Text = "stream did not contain valid UTF-8";

// The path as a C string, or EINVAL's text for an embedded NUL byte.
Result<const char*> system_path(const std::filesystem::path& path);

// realpath(3): links resolved, the entry must exist.
Result<std::filesystem::path> canonicalize(const std::filesystem::path& path);

// stat (following links) and lstat (the entry itself).
Result<struct stat> metadata(const std::filesystem::path& path);
Result<struct stat> symlink_metadata(const std::filesystem::path& path);
// Whether the metadata can be read (following links): the existence test.
bool metadata_readable(const std::filesystem::path& path);

// The whole file; the text form also requires valid UTF-8. A pipe, socket or
// device is refused with EINVAL's text instead of being waited on.
Result<std::string> read_file_bytes(const std::filesystem::path& path);
// The whole file with the metadata of the same open file, taken before the
// first byte was read.
struct FileContent {
  std::string bytes;
  struct stat metadata {};
};
Result<FileContent> read_file_with_metadata(const std::filesystem::path& path);
// The same for a file the caller opened (O_NONBLOCK, so a pipe cannot hold
// the read); the descriptor stays the caller's. At most limit + 1 bytes are
// read, so a file that grew past the limit shows more than limit bytes, and
// a file already larger than the limit is not read at all.
Result<FileContent> read_file_with_metadata(int fd, uint64_t limit = UINT64_MAX - 1);
Result<std::string> read_file_text(const std::filesystem::path& path);

// Creates or truncates the file and writes all bytes; no flush.
Result<void> write_file_in_place(const std::filesystem::path& path, std::string_view bytes);

// Writes every byte to an open descriptor (retrying short writes).
Result<void> write_all(int fd, std::string_view bytes);

// Creates the folder and every missing parent; an existing folder is fine.
Result<void> create_dir_all(const std::filesystem::path& path);

// Removes a folder with everything in it without following any link inside,
// or the entry itself when it is a file or a link.
Result<void> remove_tree(const std::filesystem::path& path);
// The same for a name in an open folder.
Result<void> remove_tree_at(int folder_fd, const std::string& name);

// Renames, refusing an existing target rather than replacing it. Returns 0,
// or the errno of the failure (EEXIST when the target name is taken).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// The same for names in open folders.
int rename_no_replace_at(int from_fd, const std::string& from, int to_fd, const std::string& to);

// Flushes a folder's entries (after a rename into it) to disk.
Result<void> sync_directory(const std::filesystem::path& path);

// An owned file descriptor, closed on destruction.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return m_fd; }
  int release();
  bool valid() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Creates a new file for writing (O_EXCL|O_NOFOLLOW): never follows a link and
// never opens an existing name. Returns the descriptor or the failed open's
// errno, so callers can tell EEXIST (a taken name) apart.
std::variant<FileDescriptor, int> create_new_file(const std::filesystem::path& path);
// The same for a name in an open folder, so the file is made in that folder
// whatever its path names by now.
std::variant<FileDescriptor, int> create_new_file_at(int folder_fd, const std::string& name);

// One entry of a folder listing.
struct DirectoryEntry {
  std::string name;
  unsigned char type = 0;  // the listing's d_type; DT_UNKNOWN (0) asks for an lstat
};

// An open folder: its descriptor, for the *at calls on its entries, and its
// listing.
class Directory {
 public:
  // Follows a link to a folder, as opening a listing by path does.
  static Result<Directory> open(const std::filesystem::path& path);
  // An entry of an open folder, never through a link.
  static Result<Directory> open_child(int parent_fd, const std::string& name);
  // A folder already opened with O_DIRECTORY.
  static Directory adopt(FileDescriptor fd) { return Directory(std::move(fd)); }

  int fd() const { return m_fd.get(); }
  // Every entry but "." and "..", in the order the file system lists them.
  // A read that fails part-way fails the whole listing, so a shorter list
  // is never taken for the folder's contents.
  Result<std::vector<DirectoryEntry>> entries() const;

 private:
  explicit Directory(FileDescriptor fd) : m_fd(std::move(fd)) {}
  FileDescriptor m_fd;
};

// The entries of the folder at path (see Directory::entries).
Result<std::vector<DirectoryEntry>> read_directory(const std::filesystem::path& path);

// Tests only: every listing read from now on fails with errnum once it has
// read `after` entries; errnum 0 reads normally again.
void inject_listing_failure(int errnum, size_t after);

// The steps of a replace, reported to a probe that tests install to stop a
// write part-way (as a crash would) and to check the order of the steps.
enum class ReplaceStep { TempCreated, HalfWritten, Written, Flushed, Replaced };
using ReplaceProbe = void (*)(ReplaceStep);
void set_replace_probe(ReplaceProbe probe);

// The step of a replace that failed, so a caller can word its error.
enum class ReplaceStage { Create, Write, Flush, Rename };
struct ReplaceFailure {
  ReplaceStage stage;
  Error error;
};

struct ReplaceOptions {
  // The new file's permissions; none keeps those of the file it replaces
  // (a new file gets 0666 less the umask).
  std::optional<mode_t> mode;
  // Runs with the flushed temporary file's metadata before the rename; a
  // failure stops the replace as a Flush failure.
  std::function<Result<void>(const struct stat&)> before_rename;
};

// Replaces the file at target with bytes in one step. The temporary sibling
// temp is created new (a stale one is removed first, and a link is never
// followed), written whole, flushed, then renamed over target; the folder is
// flushed after the rename. On a failure the temporary file is removed and
// target is untouched. None on success.
[[nodiscard]] std::optional<ReplaceFailure> replace_file(const std::filesystem::path& target,
                                                         const std::filesystem::path& temp, std::string_view bytes,
                                                         const ReplaceOptions& options = {});
// The same inside an open folder, target and temp being names in it: every
// step goes through the folder's descriptor, so a path swapped for a link
// meanwhile is never written through.
[[nodiscard]] std::optional<ReplaceFailure> replace_file_at(const Directory& folder, const std::string& target,
                                                            const std::string& temp, std::string_view bytes,
                                                            const ReplaceOptions& options = {});

}  // namespace larkpen
