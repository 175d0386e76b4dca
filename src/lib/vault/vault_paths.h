// How vault-relative paths from the page are checked and joined to the vault
// root, which names a user may give an entry, how titles and attachment names
// become safe file names, the numbered-name sequences, file times and the
// case-insensitive name order. Pure functions or single file-system queries;
// they keep no state and are safe on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "fs/file_system.h"
#include "text/text.h"

namespace larkpen {

inline constexpr std::string_view kInvalidRelativePath = "无效的相对路径";
inline constexpr std::string_view kPathLeavesVault = "路径不能离开 Vault";
inline constexpr std::string_view kTargetMissing = "目标不存在";
inline constexpr std::string_view kPathLeavesOrIsRoot = "路径不能离开或覆盖 Vault 根目录";
inline constexpr std::string_view kInvalidEntryName = "名称不能为空、包含路径分隔符或以点开头";
inline constexpr std::string_view kNoUniqueNoteName = "无法生成唯一的笔记文件名";
inline constexpr std::string_view kNoUniqueAttachmentName = "无法生成唯一的附件名称";
// The vault folder was removed (or unmounted) while it was open.
inline constexpr std::string_view kVaultFolderGone = "Vault 目录已不存在";

// Checks a vault-relative path ("/" and "\" both separate) and joins its
// plain-name components to the root. Absolute, empty or blank text gives
// "无效的相对路径"; a drive, a root, a leading "." or any ".." gives
// "路径不能离开 Vault". Nothing is canonicalized; the entry need not exist.
Result<std::filesystem::path> resolve_vault_path(const std::filesystem::path& root, std::string_view relative);

// The canonical path of an existing entry strictly inside the root (links
// resolved): "目标不存在" when it cannot be canonicalized,
// "路径不能离开或覆盖 Vault 根目录" when it is the root or lies outside it.
Result<std::filesystem::path> resolve_existing_entry(const std::filesystem::path& root, std::string_view relative);

// Whether the page can name an entry of this name (directly in the root when
// top_level) by the path rules above: a name holding "\" is split there, a
// top-level one that reads as a drive ("a:b.md", "Q:") or is blank is
// refused. The listings leave such entries out, and nothing is given such
// a name.
bool is_addressable_name(std::string_view name, bool top_level);

// The error of a command that found nothing where a folder or entry should
// be: "Vault 目录已不存在" when the vault folder itself is gone, else `otherwise`.
Error missing_folder_error(const std::filesystem::path& root, std::string_view otherwise);

// The name trimmed of white space, or "名称不能为空、包含路径分隔符或以点开头".
Result<std::string> validate_entry_name(std::string_view name);

// A file stem (never empty, never "." or "..") made from a title.
std::string sanitize_file_name(std::string_view title);
// The stem of a note's file name: as sanitize_file_name, with leading dots
// removed too, since the listings never show a note whose name has one.
std::string note_file_stem(std::string_view title);
// Every control character and each of "*/:<>?\| becomes "-".
std::string replace_forbidden_name_chars(std::string_view text);
// An attachment's file name (never empty) made from a given name: without
// direction controls, and never starting with a dot.
std::string sanitize_attachment_name(std::string_view name);
// The ASCII letters and digits of the text in order, at most `limit` of them.
std::string attachment_extension_chars(std::string_view text, size_t limit = 12);

// The stem and extension of a name's last component ("/" and "\" separate):
// the extension is the text after the last "." unless that dot is the first
// character. No last component (empty, "..") gives an empty stem and no extension.
struct NameParts {
  std::optional<std::string> stem;
  std::optional<std::string> extension;
};
NameParts split_name(std::string_view name);

// The numbered-name sequences tried when a name is taken: candidate 0 is the
// plain name, then 1 to 9999. The caller decides whether a candidate is free.
inline constexpr int kUniqueNameCandidates = 10000;
// "Plan.md", "Plan 1.md", "Plan 2.md", …
std::string note_name_candidate(std::string_view stem, int index);
// "photo.png", "photo 1.png", …; "README", "README 1", …
std::string attachment_name_candidate(std::string_view sanitized_name, int index);

// A Markdown note: the last component's extension is "md" in any ASCII case.
bool is_markdown_path(const std::filesystem::path& path);
bool is_markdown_name(std::string_view file_name);

// Whether `path` is `prefix` or lies below it, comparing whole components.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix);

// The wire form of a path below the root: the part after the root, lossy
// UTF-8, "\" turned into "/", no leading "/" (Plans/Week.md).
std::string answered_path(const std::filesystem::path& root, const std::filesystem::path& path);

// A path as text, with invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Last-write time in milliseconds since the Unix epoch, following links.
Result<uint64_t> modified_time_ms(const std::filesystem::path& path);
// The same rule for a time already read (seconds and nanoseconds).
Result<uint64_t> time_ms(int64_t seconds, int64_t nanoseconds);

// True when a sorts before b after full lower-casing, comparing UTF-8 bytes;
// the "less than" of a stable sort.
bool compare_names_ci(std::string_view a, std::string_view b);

// The text of a recursive-walk error: "IO error for operation on PATH: "
// followed by the I/O error text, or the I/O error text alone without a path.
std::string walk_error_text(const std::optional<std::filesystem::path>& path, const Error& io_error);

}  // namespace larkpen
