// The command table as data: what `larkpen-invoke --describe` prints and the
// page's facades are checked against.
#pragma once

#include <span>
#include <string>

#include "commands/command.h"

namespace larkpen {

// One JSON object {"commands":[...]} with one command per line, in table
// order: {"name", "runs" ("sync" or "async"), "framework" (the framework
// values: "app" and state type names), "arguments" ([{"key", "kind"} and
// "type" for a record])}. Ends with a line break.
std::string describe_commands(std::span<const CommandRow> table);

}  // namespace larkpen
