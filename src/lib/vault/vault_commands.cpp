// The vault store's rows of the command table, in the table's order.
#include "vault/vault.h"

#include "vault/attachments.h"
#include "vault/note_listing.h"
#include "vault/recovery_copies.h"
#include "vault/vault_selection.h"

namespace larkpen {

namespace {

// A rename or a move whose recovery copies follow the entry to the path it answers.
template <typename Operation>
auto copies_following(Operation operation) {
  // The operation is captured by value because the returned body outlives this call. `second` is
  // whatever the wrapped operation takes after the path: a new name, a title or a target
  // directory.
  return [operation](App& app, VaultState& state, std::string path, std::string second) -> Result<std::string> {
    // A failed operation returns here, before any copy is renamed. `path` is passed without a move
    // because it is needed again as the old name.
    auto moved_to = TRY(operation(state, path, std::move(second)));
    // The entry has already moved by now, so a vault that cannot be had here only leaves the
    // copies under their old names; the command still answers the new path.
    if (auto vault = recorded_vault(state); vault.ok()) follow_recovery_copies(app, *vault, std::move(path), moved_to);
    return moved_to;
  };
}

// Puts the arguments in the order the row lists them, the vault last, and hands on only its root,
// which is what the copy's file name is hashed from.
Result<void> save_copy(App& app, std::string path, std::string content, const VaultFolder& vault) {
  return save_recovery_backup(app, vault.root, std::move(path), std::move(content));
}

Result<void> clear_copy(App& app, std::string path, const VaultFolder& vault) {
  return clear_recovery_backup(app, vault.root, std::move(path));
}

}  // namespace

// The arguments after the body in each row line up with the body's parameters, in order and type;
// a parameter added to a body needs its argument at the same place here.
void add_vault_commands(std::vector<CommandRow>& rows) {
  rows.push_back(sync_command("choose_vault", &choose_vault, arg::AppHandle{}, arg::Vault{}, arg::String{"path"}));
  rows.push_back(sync_command("restore_vault", &restore_vault, arg::AppHandle{}, arg::Vault{}));
  // The walks run on the blocking pool, which the bodies reach through the
  // app, so a large vault never holds the window's main loop.
  rows.push_back(async_command("list_notes", &list_notes, arg::AppHandle{}, arg::Vault{}));
  rows.push_back(async_command("list_entries", &list_entries, arg::AppHandle{}, arg::Vault{}));
  rows.push_back(async_command("search_notes", &search_notes, arg::AppHandle{}, arg::Vault{}, arg::String{"query"}));
  rows.push_back(sync_command("read_note", &read_note, arg::Vault{}, arg::String{"path"}));
  rows.push_back(sync_command("read_note_snapshot", &read_note_snapshot, arg::Vault{}, arg::String{"path"}));
  rows.push_back(sync_command("write_note", &write_note, arg::Vault{}, arg::String{"path"}, arg::String{"content"}));
  rows.push_back(sync_command("write_note_checked", &write_note_checked, arg::Vault{}, arg::String{"path"},
                              arg::String{"content"}, arg::OptionalU64{"expectedModifiedAt"}, arg::Bool{"force"}));
  rows.push_back(sync_command("create_note", &create_note, arg::Vault{}, arg::String{"directory"},
                              arg::String{"desiredName"}, arg::String{"content"}));
  rows.push_back(sync_command("create_directory", &create_directory, arg::Vault{}, arg::String{"path"}));
  // The app handle is there for the wrapper, which needs it to reach the copies; the rename itself
  // takes only the vault state, the path and the new name.
  rows.push_back(sync_command("rename_entry", copies_following(&rename_entry), arg::AppHandle{}, arg::Vault{},
                              arg::String{"path"}, arg::String{"newName"}));
  rows.push_back(sync_command("rename_note_from_title", copies_following(&rename_note_from_title), arg::AppHandle{},
                              arg::Vault{}, arg::String{"path"}, arg::String{"title"}));
  rows.push_back(sync_command("move_entry", copies_following(&move_entry), arg::AppHandle{}, arg::Vault{},
                              arg::String{"path"}, arg::String{"targetDirectory"}));
  // Not wrapped like the renames and the move: a deleted entry has no new path for a copy to
  // follow.
  rows.push_back(sync_command("delete_entry", &delete_entry, arg::Vault{}, arg::String{"path"}));
  rows.push_back(sync_command("list_attachments", &list_attachments, arg::Vault{}, arg::String{"notePath"}));
  rows.push_back(sync_command("import_attachment", &import_attachment, arg::Vault{}, arg::String{"notePath"},
                              arg::String{"sourcePath"}));
  rows.push_back(sync_command("save_attachment_bytes", &save_attachment_bytes, arg::Vault{}, arg::String{"notePath"},
                              arg::String{"name"}, arg::Bytes{"data"}));
  rows.push_back(sync_command("delete_attachment", &delete_attachment, arg::Vault{}, arg::String{"notePath"},
                              arg::String{"name"}));
  // The note's path is needed because the reference is resolved against the folder the note is in,
  // not against the vault root.
  rows.push_back(sync_command("read_vault_image", &read_vault_image, arg::Vault{}, arg::String{"notePath"},
                              arg::String{"reference"}));
  // The copies' disk work runs off the main thread, in call order: a copy
  // stored while the user types never holds up a key.
  rows.push_back(ordered_command("save_recovery_backup", &save_copy, arg::AppHandle{}, arg::String{"path"},
                                 arg::String{"content"}, arg::RecordedVault{}));
  // Ordered like the save, so a clear asked for after a save cannot run before it and leave the
  // copy behind. The vault is taken on arrival, so choosing another one in the meantime does not
  // change which copy is cleared.
  rows.push_back(ordered_command("clear_recovery_backup", &clear_copy, arg::AppHandle{}, arg::String{"path"},
                                 arg::RecordedVault{}));
  // Needs no adapter, as the listing takes the whole vault folder, not just its root.
  rows.push_back(ordered_command("list_recovery_backups", &list_recovery_backups, arg::AppHandle{},
                                 arg::RecordedVault{}));
}

}  // namespace larkpen
