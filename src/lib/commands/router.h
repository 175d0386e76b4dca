// The one handler of page calls: finds the command by its exact name, takes
// its arguments and answers with the body's value or error string.
#pragma once

#include <span>

#include "app/app.h"
#include "commands/call.h"
#include "commands/command.h"

namespace larkpen {

// True when the name is a command of the table: the call has been answered
// or will be answered exactly once. False leaves the call untouched, and the
// caller answers it with not_found_message.
bool dispatch_command(std::span<const CommandRow> table, App& app, PageCall& call);

std::string not_found_message(std::string_view name);

}  // namespace larkpen
