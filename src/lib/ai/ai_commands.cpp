#include "ai/ai_commands.h"

#include "ai/ai_service.h"
#include "ai/api_keys.h"
#include "ai/registry.h"

namespace larkpen {

void add_ai_commands(std::vector<CommandRow>& rows) {
  rows.push_back(sync_command("has_ai_api_key", &ai::has_ai_api_key, arg::AppHandle{}, arg::String{"provider"}));
  rows.push_back(sync_command("save_ai_api_key", &ai::save_ai_api_key, arg::AppHandle{}, arg::String{"provider"},
                              arg::String{"apiKey"}));
  rows.push_back(sync_command("delete_ai_api_key", &ai::delete_ai_api_key, arg::AppHandle{}, arg::String{"provider"}));
  rows.push_back(async_command("request_ai_response", &ai::request_ai_response, arg::AppHandle{},
                               arg::Record<ai::AiRequest>{"request"}));
  rows.push_back(async_command("stream_ai_response", &ai::stream_ai_response, arg::AppHandle{}, arg::AiRequests{},
                               arg::String{"requestId"}, arg::Record<ai::AiRequest>{"request"},
                               arg::ChannelArg{"onEvent"}));
  rows.push_back(sync_command("cancel_ai_response", &ai::cancel_ai_response, arg::AiRequests{},
                              arg::String{"requestId"}));
}

}  // namespace larkpen
