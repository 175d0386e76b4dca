/*
 * Builds the table on first use; the static vector keeps every returned span and row pointer
 * valid.
 */
#include "commands/command_table.h"

namespace larkpen {

namespace {

std::vector<CommandRow> build_table() {
  std::vector<CommandRow> rows;
  return rows;
}

}  // namespace

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = build_table();
  return table;
}

}  // namespace larkpen
