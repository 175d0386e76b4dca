// The command table as data: what `larkpen-invoke --describe` prints and the
// page's facades are checked against.
#pragma once

#include <span>
#include <string>

#include "commands/command.h"

namespace larkpen {

// One JSON object {"commands":[...], "records":[...]} with one entry per
// line. Commands in table order: {"name", "runs" ("sync" or "async"),
// "framework" (the framework values: "app" and state type names),
// "arguments" ([{"key", "kind"}, "type" for a record or a channel's
// messages, and "messages" ([{"type", "fields"}]) for a channel whose
// messages are described]), "result" (the
// answer's shape, json/shape.h)}. Records by name: {"name", "fields"
// ([{"key", "type"}])}, each record that an answer names. Ends with a line
// break.
std::string describe_commands(std::span<const CommandRow> table);

}  // namespace larkpen
