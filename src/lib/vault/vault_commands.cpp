// The vault store's rows of the command table, in the table's order.
#include "vault/vault.h"

namespace larkpen {

void add_vault_commands(std::vector<CommandRow>& rows) {
  rows.push_back(sync_command("choose_vault", &choose_vault, arg::AppHandle{}, arg::Vault{}, arg::String{"path"}));
  rows.push_back(sync_command("restore_vault", &restore_vault, arg::AppHandle{}, arg::Vault{}));
  // Listing and search come here, between restore_vault and read_note.
  rows.push_back(sync_command("read_note", &read_note, arg::Vault{}, arg::String{"path"}));
  rows.push_back(sync_command("read_note_snapshot", &read_note_snapshot, arg::Vault{}, arg::String{"path"}));
  rows.push_back(sync_command("write_note", &write_note, arg::Vault{}, arg::String{"path"}, arg::String{"content"}));
  rows.push_back(sync_command("write_note_checked", &write_note_checked, arg::Vault{}, arg::String{"path"},
                              arg::String{"content"}, arg::OptionalU64{"expectedModifiedAt"}, arg::Bool{"force"}));
  rows.push_back(sync_command("create_note", &create_note, arg::Vault{}, arg::String{"directory"},
                              arg::String{"desiredName"}, arg::String{"content"}));
  rows.push_back(sync_command("create_directory", &create_directory, arg::Vault{}, arg::String{"path"}));
  rows.push_back(sync_command("rename_entry", &rename_entry, arg::Vault{}, arg::String{"path"}, arg::String{"newName"}));
  rows.push_back(sync_command("rename_note_from_title", &rename_note_from_title, arg::Vault{}, arg::String{"path"},
                              arg::String{"title"}));
  rows.push_back(sync_command("move_entry", &move_entry, arg::Vault{}, arg::String{"path"},
                              arg::String{"targetDirectory"}));
  rows.push_back(sync_command("delete_entry", &delete_entry, arg::Vault{}, arg::String{"path"}));
  // Attachments, images and recovery copies follow delete_entry.
}

}  // namespace larkpen
