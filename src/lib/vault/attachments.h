// A note's attachments (the ordinary files of the note's own folder) and the
// images that the preview shows, found beside the note or anywhere in the vault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/states.h"
#include "base/result.h"
#include "vault/vault_walk.h"
#include "json/record.h"

namespace larkpen {

struct AttachmentInfo {
  std::string name;
  uint64_t size = 0;
  bool is_image = false;
};

inline constexpr uint64_t kMaxImportedAttachment = 52428800;
inline constexpr uint64_t kMaxDroppedAttachment = 20971520;
inline constexpr uint64_t kMaxPreviewImage = 20971520;

// The canonical folder that holds the note (the root for a top-level note).
Result<std::filesystem::path> note_attachment_dir(const std::filesystem::path& root, std::string_view note_path);

// png, jpg, jpeg, gif, webp, avif, bmp or svg, in any letter case.
bool is_image_name(std::string_view name);
// Whether a file of that name in a note's folder is one of its attachments:
// not a dot-file, not a note, not a note write's temporary file.
bool is_attachment_name(std::string_view name);

Result<std::vector<AttachmentInfo>> list_attachments(VaultState& state, std::string note_path);
Result<AttachmentInfo> import_attachment(VaultState& state, std::string note_path, std::string source_path);
Result<AttachmentInfo> save_attachment_bytes(VaultState& state, std::string note_path, std::string name,
                                             std::vector<uint8_t> data);
Result<void> delete_attachment(VaultState& state, std::string note_path, std::string name);

// The image as a "data:" URL, or none for a reference that is not accepted or
// an image that is not found.
Result<std::optional<std::string>> read_vault_image(VaultState& state, std::string note_path, std::string reference);

// The first regular file of the vault walk whose name equals `name` exactly.
Result<std::optional<std::filesystem::path>> find_image_by_name(const WalkRoot& root, std::string_view name);

}  // namespace larkpen

template <>
struct larkpen::json::RecordInfo<larkpen::AttachmentInfo> {
  static constexpr std::string_view name = "AttachmentInfo";
  static constexpr auto members =
      std::make_tuple(json::member("name", &AttachmentInfo::name), json::member("size", &AttachmentInfo::size),
                      json::member("isImage", &AttachmentInfo::is_image));
};
