// The application's command table. Each command group adds its rows from
// its own file through one function declared here.
#pragma once

#include <span>
#include <vector>

#include "commands/command.h"

namespace larkpen {

std::span<const CommandRow> command_table();

}  // namespace larkpen
