#include "vault/attachments.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "fs/file_system.h"
#include "vault/name_sort.h"
#include "vault/note_operations.h"
#include "vault/vault_paths.h"
#include "vault/vault_selection.h"
#include "vault/vault_walk.h"

namespace larkpen {

namespace {

// Creates the first free name of the attachment sequence exclusively, so an
// existing file is never overwritten, in the note's folder opened through
// the vault, so a folder swapped for a link meanwhile is not written into.
struct NewAttachment {
  Directory folder;
  std::string name;
  FileDescriptor fd;
};

Result<NewAttachment> create_attachment_file(const VaultFolder& vault, const std::filesystem::path& folder,
                                             std::string_view sanitized) {
  auto dir = TRY(open_vault_folder(vault, folder));
  for (int i = 0; i < kUniqueNameCandidates; ++i) {
    std::string name = attachment_name_candidate(sanitized, i);
    auto created = create_new_file_at(dir.fd(), name);
    if (auto* fd = std::get_if<FileDescriptor>(&created)) {
      return NewAttachment{std::move(dir), std::move(name), std::move(*fd)};
    }
    int errnum = std::get<int>(created);
    if (errnum != EEXIST) return io_error(errnum);
  }
  return make_error(std::string(kNoUniqueAttachmentName));
}

// A failed import or save leaves no file behind.
Error discard(NewAttachment& file, Error error) {
  file.fd = FileDescriptor();
  unlinkat(file.folder.fd(), file.name.c_str(), 0);
  return error;
}

// Whether the page can name the attachment back exactly: its name must be
// text and pass the check of delete_attachment (no separator, no leading dot
// after trimming), or the row would name another file or none.
bool is_addressable_attachment(std::string_view name) {
  return is_valid_utf8(name) && validate_entry_name(name).ok();
}

bool is_folder(const std::filesystem::path& path) {
  auto info = metadata(path);
  return info.ok() && S_ISDIR(info->st_mode);
}

Result<void> flush(int fd) {
  if (fsync(fd) != 0) return io_error(errno);
  return {};
}

}  // namespace

Result<std::filesystem::path> note_attachment_dir(const std::filesystem::path& root, std::string_view note_path) {
  auto joined = TRY(resolve_vault_path(root, note_path));
  auto folder = canonicalize(joined.parent_path());
  if (!folder.ok()) return missing_folder_error(root, "笔记目录不存在");
  if (!path_starts_with(*folder, root)) return make_error("附件目录不能离开 Vault");
  return std::move(folder).value();
}

bool is_image_name(std::string_view name) {
  auto extension = split_name(name).extension;
  if (!extension || !is_valid_utf8(*extension)) return false;
  static constexpr std::array<std::string_view, 8> kImages = {"png", "jpg", "jpeg", "gif", "webp", "avif", "bmp", "svg"};
  return std::any_of(kImages.begin(), kImages.end(), [&](std::string_view image) {
    return equals_ascii_ci(*extension, image);
  });
}

bool is_attachment_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  if (ends_with_ascii_ci(name, ".md")) return false;
  return !name.ends_with(kNoteTempSuffix);
}

Result<std::vector<AttachmentInfo>> list_attachments(VaultState& state, std::string note_path) {
  auto vault = TRY(selected_vault(state));
  auto folder = TRY(note_attachment_dir(vault.root, note_path));
  auto dir = TRY(open_vault_folder(vault, folder));
  std::vector<AttachmentInfo> attachments;
  for (const auto& entry : TRY(dir.entries())) {
    if (!is_attachment_name(entry.name) || !is_addressable_attachment(entry.name)) continue;
    struct stat st;
    // An entry that vanished since the listing is skipped.
    if (fstatat(dir.fd(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    attachments.push_back(AttachmentInfo{entry.name, static_cast<uint64_t>(st.st_size), is_image_name(entry.name)});
  }
  stable_sort_names_ci(attachments, [](const AttachmentInfo& a) -> const std::string& { return a.name; });
  return attachments;
}

Result<AttachmentInfo> import_attachment(VaultState& state, std::string note_path, std::string source_path) {
  auto vault = TRY(selected_vault(state));
  auto folder = TRY(note_attachment_dir(vault.root, note_path));
  auto source = canonicalize(source_path);
  if (!source.ok()) return make_error("所选附件不存在");
  auto source_metadata = metadata(*source);
  if (!source_metadata.ok() || !S_ISREG(source_metadata->st_mode)) return make_error("所选附件不是文件");
  if (static_cast<uint64_t>(source_metadata->st_size) > kMaxImportedAttachment) return make_error("附件超过 50 MB 限制");
  std::string file_name = source->filename().native();
  auto file = TRY(create_attachment_file(vault, folder,
                                         sanitize_attachment_name(is_valid_utf8(file_name) ? file_name : "Attachment")));
  FileDescriptor in(open(source->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid()) return discard(file, io_error(errno));
  // Never more than the limit plus one byte: a file that grew past the limit
  // since its size was checked is refused, not copied whole.
  auto bytes = read_open_file(in.get(), kMaxImportedAttachment);
  if (!bytes) return discard(file, io_error(errno));
  if (bytes->size() > kMaxImportedAttachment) return discard(file, make_error("附件超过 50 MB 限制"));
  if (auto written = write_all(file.fd.get(), *bytes); !written.ok()) return discard(file, std::move(written).error());
  if (auto flushed = flush(file.fd.get()); !flushed.ok()) return discard(file, std::move(flushed).error());
  // The size written, which is the size of the file the list will show.
  return AttachmentInfo{file.name, bytes->size(), is_image_name(file.name)};
}

Result<AttachmentInfo> save_attachment_bytes(VaultState& state, std::string note_path, std::string name,
                                             std::vector<uint8_t> data) {
  if (data.size() > kMaxDroppedAttachment) return make_error("拖放或剪贴板附件超过 20 MB 限制，请使用附件面板上传");
  auto vault = TRY(selected_vault(state));
  auto folder = TRY(note_attachment_dir(vault.root, note_path));
  auto file = TRY(create_attachment_file(vault, folder, sanitize_attachment_name(name)));
  std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (auto written = write_all(file.fd.get(), bytes); !written.ok()) return discard(file, std::move(written).error());
  if (auto flushed = flush(file.fd.get()); !flushed.ok()) return discard(file, std::move(flushed).error());
  return AttachmentInfo{file.name, data.size(), is_image_name(file.name)};
}

Result<void> delete_attachment(VaultState& state, std::string note_path, std::string name) {
  TRY(validate_entry_name(name));
  auto vault = TRY(selected_vault(state));
  auto folder = TRY(note_attachment_dir(vault.root, note_path));
  // The name holds no separator, so the candidate lies directly in the
  // folder. It is examined itself, never through a link: only a regular file
  // that the attachment list shows may be removed.
  auto dir = open_vault_folder(vault, folder);
  if (!dir.ok()) {
    // A file where the note's folder should be holds no attachment.
    if (!is_folder(folder)) return make_error("附件不存在");
    return std::move(dir).error();
  }
  struct stat entry;
  if (fstatat(dir->fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return make_error("附件不存在");
  if (!S_ISREG(entry.st_mode) || !is_attachment_name(name)) return make_error("无效的附件路径");
  if (unlinkat(dir->fd(), name.c_str(), 0) != 0) return io_error(errno);
  return {};
}

}  // namespace larkpen
