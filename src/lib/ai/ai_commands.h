// The AI service's rows of the command table.
#pragma once

#include <vector>

#include "ai/ai_service.h"
#include "ai/hosted_route.h"
#include "commands/channel.h"
#include "commands/command.h"

namespace larkpen {

// The key commands, the two AI requests and the cancel, in table order. The
// "larkpen" provider's requests go through hosted, which outlives the rows.
void add_ai_commands(std::vector<CommandRow>& rows, const ai::HostedRoute& hosted);

namespace ai {

// Hands each stream event to the page's channel as its JSON message.
AiEventSink channel_events(const Channel& channel);

}  // namespace ai

}  // namespace larkpen
