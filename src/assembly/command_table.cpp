/*
 * Joins the vault, AI and cloud command rows into one table on the first call; later calls return
 * a span over the same unchanging static vector.
 */
#include "assembly/command_table.h"

#include <vector>

#include "ai/ai_commands.h"
#include "assembly/cloud_route.h"
#include "skyfolio/cloud_commands.h"
#include "vault/vault.h"

namespace larkpen {

namespace {

std::vector<CommandRow> build_table() {
  std::vector<CommandRow> rows;
  add_vault_commands(rows);
  add_ai_commands(rows, cloud_hosted_route());
  add_cloud_commands(rows);
  return rows;
}

}  // namespace

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = build_table();
  return table;
}

}  // namespace larkpen
