// Thin POSIX file-system calls for the vault store. Each failure is the I/O
// error text of the failed call: the system's message, " (os error N)".
// A path holding a NUL byte is refused as the system would refuse an invalid
// name (EINVAL) rather than silently cut short.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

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

// Renames, refusing an existing target rather than replacing it. Returns 0,
// or the errno of the failure (EEXIST when the target name is taken).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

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

}  // namespace larkpen
