// The vault's path rules on any text from the page: a resolved path lies
// strictly inside the vault root, lexically and, for an existing entry, after
// its links are resolved; the name rules give plain names.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "vault/vault_paths.h"

using larkpen::fuzz::require;
namespace fs = std::filesystem;

namespace {

// A vault with a note, a folder, and links that lead out of it, to its root
// and to themselves.
const fs::path& sandbox_root() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "larkpen-fuzz-vault-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    fs::path vault = fs::canonical(pattern);
    fs::create_directories(vault / "notes" / "sub");
    std::FILE* note = std::fopen((vault / "notes" / "a.md").c_str(), "w");
    if (note != nullptr) std::fclose(note);
    fs::create_symlink("/", vault / "outside");
    fs::create_symlink("..", vault / "notes" / "up");
    fs::create_symlink(".", vault / "here");
    fs::create_symlink("loop", vault / "loop");
    std::atexit([] { fs::remove_all(sandbox_root()); });
    return vault;
  }();
  return root;
}

bool strictly_inside(const fs::path& path, const fs::path& root) {
  if (!larkpen::path_starts_with(path, root) || path == root) return false;
  for (const auto& part : path.lexically_relative(root)) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

bool has_separator(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

// A name that stands for one entry of its folder: not empty, no separator,
// neither "." nor "..".
bool is_plain_name(std::string_view name) {
  return !name.empty() && !has_separator(name) && name != "." && name != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = larkpen::fuzz::as_text(data, size);
  const fs::path& root = sandbox_root();

  auto joined = larkpen::resolve_vault_path(root, text);
  if (joined.ok()) require(strictly_inside(*joined, root), "a resolved path lies inside the root");
  auto existing = larkpen::resolve_existing_entry(root, text);
  if (existing.ok()) require(strictly_inside(*existing, root), "an existing entry lies inside the root");

  auto entry_name = larkpen::validate_entry_name(text);
  if (entry_name.ok()) {
    require(!entry_name->empty() && !has_separator(*entry_name) && entry_name->front() != '.',
            "an accepted entry name is a plain name");
  }
  std::string cleaned = larkpen::sanitize_file_name(text);
  require(is_plain_name(cleaned), "a cleaned name is a plain name");
  std::string stem = larkpen::note_file_stem(text);
  require(is_plain_name(stem) && stem.front() != '.', "a note's stem is a plain name the listings show");
  std::string attachment = larkpen::sanitize_attachment_name(text);
  require(is_plain_name(attachment), "an attachment's name is a plain name");
  (void)larkpen::split_name(text);
  (void)larkpen::attachment_name_candidate(attachment, 9999);
  return 0;
}
