// The AI service's rows of the command table.
#pragma once

#include <vector>

#include "commands/command.h"

namespace larkpen {

// The key commands, the two AI requests and the cancel, in table order.
void add_ai_commands(std::vector<CommandRow>& rows);

}  // namespace larkpen
