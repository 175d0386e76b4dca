// The application's command table, assembled from the rows that each
// subsystem exports; the executables link it. No subsystem includes it.
#pragma once

#include <span>

#include "commands/command.h"

namespace larkpen {

std::span<const CommandRow> command_table();

}  // namespace larkpen
