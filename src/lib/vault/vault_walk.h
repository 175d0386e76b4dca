// The recursive vault walk shared by the listings, the search and the image
// lookup: depth first, a folder before its contents, entries in the order the
// file system lists them, links reported but never entered, and errors of
// single entries passed over so one bad entry never fails a whole listing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/states.h"
#include "base/result.h"
#include "fs/file_system.h"

namespace larkpen {

// Which entries a walk keeps. A refused folder is not entered. Every filter
// refuses names that are not valid UTF-8 or start with "."; the image lookup
// alone walks folders named "node_modules" and names that the page cannot
// address (a "\" in them, a top-level drive such as "Q:"), since it answers
// an image's bytes and never its path.
enum class WalkFilter { Vault, Entries, Images };

bool walk_filter_keeps(WalkFilter filter, std::string_view name, bool top_level);

// A folder is a directory that is not a link; a file is a regular file. Other
// kinds (devices, pipes, sockets) are never read: opening a pipe would block.
enum class EntryKind { Directory, File, Link, Other };

// A folder the walk opened, with its path below the root ("" for the root)
// and its listing, where the entries held from it find their names.
struct WalkFolder {
  Directory dir;
  std::string relative;
  std::vector<DirectoryEntry> children;
};

// An entry kept beyond its step of the walk, for work done later, maybe on
// another thread: it holds its folder open, so it is still reached through
// the folder the walk opened, never through a path.
class HeldEntry {
 public:
  HeldEntry(std::shared_ptr<const WalkFolder> folder, size_t index, EntryKind kind)
      : m_folder(std::move(folder)), m_index(index), m_kind(kind) {}

  std::string relative() const;
  std::string_view name() const { return listed_name(); }
  EntryKind kind() const { return m_kind; }
  // As WalkEntry's.
  std::optional<struct stat> metadata() const;
  int open_for_reading() const;

 private:
  const std::string& listed_name() const { return m_folder->children[m_index].name; }

  std::shared_ptr<const WalkFolder> m_folder;
  size_t m_index;  // in the folder's listing
  EntryKind m_kind;
};

class WalkEntry {
 public:
  WalkEntry(const std::shared_ptr<const WalkFolder>& folder, std::string_view relative, size_t index, EntryKind kind)
      : m_folder(folder), m_relative(relative), m_index(index), m_name(folder->children[index].name), m_kind(kind) {}

  // The path below the root, components joined by "/".
  std::string_view relative() const { return m_relative; }
  std::string_view name() const { return m_name; }
  EntryKind kind() const { return m_kind; }

  // The entry's own metadata (a link's, not its target's); none when the
  // entry vanished or cannot be read.
  std::optional<struct stat> metadata() const;
  // Opens the entry for reading without following a link; -1 on failure.
  int open_for_reading() const;
  HeldEntry hold() const { return HeldEntry(m_folder, m_index, m_kind); }

 private:
  const std::shared_ptr<const WalkFolder>& m_folder;
  std::string_view m_relative;
  size_t m_index;
  const std::string& m_name;  // the listing's own name, handed to the *at calls as it is
  EntryKind m_kind;
};

// Called for each kept entry below the root (the root itself is never
// reported); answering false ends the walk. A root that is missing or cannot
// be opened yields no entries, and a folder that cannot be opened is passed
// over; a listing that fails part-way fails the walk with the walk error text.
using WalkVisitor = std::function<bool(const WalkEntry&)>;

// Where a walk starts: the root's path and, for the open vault, the folder
// it must still be when it is opened, so a root swapped for a link is never
// walked (the walk fails with that refusal). A bare path is not checked.
struct WalkRoot {
  WalkRoot(const std::filesystem::path& root) : path(root) {}
  WalkRoot(const VaultFolder& vault) : path(vault.root), identity(vault.identity) {}
  std::filesystem::path path;
  std::optional<FolderIdentity> identity;
};

Result<void> walk_vault(const WalkRoot& root, WalkFilter filter, const WalkVisitor& visit);

// A file's last-write time in milliseconds since the epoch; 0 before 1970.
uint64_t listing_time_ms(const struct stat& st);

// Reads an open file to its end, at most limit + 1 bytes, so a caller can
// tell a file over its limit without reading all of it. None on a read error.
std::optional<std::string> read_open_file(int fd, uint64_t limit = UINT64_MAX - 1);

// The wire form of a vault-relative path: "\" becomes "/" (names are valid
// UTF-8 already, the filters refused the rest).
std::string wire_path(std::string relative);

// The file stem of a note's name, or "Untitled" when it has none.
std::string note_title(std::string_view file_name);

}  // namespace larkpen
