// The preview's images: a reference from a note is looked up beside the note
// first and then by name anywhere in the vault, and answered as a data URL.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/base64.h"
#include "vault/attachments.h"
#include "fs/file_system.h"
#include "vault/vault_paths.h"
#include "vault/vault_selection.h"
#include "vault/vault_walk.h"

namespace larkpen {

namespace {

std::string_view mime_type(std::string_view reference) {
  std::string extension = to_lower_full(split_name(reference).extension.value_or(""));
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "avif") return "image/avif";
  if (extension == "bmp") return "image/bmp";
  return "image/svg+xml";
}

bool is_regular_file_at(const std::filesystem::path& path) {
  auto st = metadata(path);
  return st.ok() && S_ISREG(st->st_mode);
}

}  // namespace

Result<std::optional<std::filesystem::path>> find_image_by_name(const WalkRoot& root, std::string_view name) {
  std::optional<std::filesystem::path> found;
  TRY_VOID(walk_vault(root, WalkFilter::Images, [&](const WalkEntry& entry) {
    if (entry.kind() != EntryKind::File || entry.name() != name) return true;
    found = root.path / std::string(entry.relative());
    return false;
  }));
  return found;
}

Result<std::optional<std::string>> read_vault_image(VaultState& state, std::string note_path, std::string reference) {
  using Answer = std::optional<std::string>;
  auto vault = TRY(selected_vault(state));
  const auto& root = vault.root;
  auto note = TRY(resolve_vault_path(root, note_path));
  std::string_view trimmed = std::string_view(reference).substr(0, reference.find('|'));
  trimmed = trim_white_space(trimmed);
  // The vault path rules refuse exactly the references that are not taken:
  // empty, absolute, or with a drive, a root, a leading "." or a "..".
  auto candidate = resolve_vault_path(note.parent_path(), trimmed);
  if (!candidate.ok() || !is_image_name(trimmed)) return Answer();
  std::filesystem::path image;
  if (is_regular_file_at(*candidate)) {
    image = std::move(candidate).value();
  } else {
    auto last = split_name(trimmed);
    std::string name = last.stem.value_or("") + (last.extension ? "." + *last.extension : "");
    auto found = TRY(find_image_by_name(vault, name));
    if (!found) return Answer();
    image = std::move(*found);
  }
  auto canonical = TRY(canonicalize(image));
  if (!path_starts_with(canonical, root)) return make_error("图片路径不能离开 Vault");
  // The file checked is the file read: opened through the vault, its size
  // taken from the open file.
  auto fd = TRY(open_vault_file(vault, canonical));
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return io_error(errno);
  if (static_cast<uint64_t>(st.st_size) > kMaxPreviewImage) return make_error("图片超过 20 MB 预览限制");
  // Read no more than the limit allows, even if the file grew since.
  auto bytes = read_open_file(fd.get(), kMaxPreviewImage);
  if (!bytes) return io_error(errno);
  if (bytes->size() > kMaxPreviewImage) return make_error("图片超过 20 MB 预览限制");
  std::string url = "data:";
  url += mime_type(trimmed);
  url += ";base64,";
  append_base64(url, *bytes);
  return Answer(std::move(url));
}

}  // namespace larkpen
