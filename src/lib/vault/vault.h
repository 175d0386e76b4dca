// The vault store: the selected vault, its path and name rules, and the
// commands on its notes, folders, attachments and recovery copies.
#pragma once

#include <vector>

#include "commands/command.h"
#include "fs/file_system.h"
#include "vault/note_operations.h"
#include "vault/vault_paths.h"
#include "vault/vault_selection.h"

namespace larkpen {

// Adds the vault store's command rows in the command table's order.
void add_vault_commands(std::vector<CommandRow>& rows);

}  // namespace larkpen
