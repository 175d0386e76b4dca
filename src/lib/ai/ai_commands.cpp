/*
 * Adds the AI commands to the command table, pairing each handler with the arguments it takes. The
 * two response commands are async and build an AiService on the hosted route for each call, while
 * key handling and cancelling are sync. A streamed reply passes event by event through
 * channel_events, which writes each one as JSON to the caller's channel.
 */
#include "ai/ai_commands.h"

#include "ai/api_keys.h"
#include "ai/registry.h"

namespace larkpen {

namespace ai {

AiEventSink channel_events(const Channel& channel) {
  // The channel is captured by value, so the sink doesn't depend on the caller's reference.
  return [channel](const AiStreamEvent& event) { return channel.send(json::RawJson{write_ai_stream_event(event)}); };
}

}  // namespace ai

void add_ai_commands(std::vector<CommandRow>& rows, const ai::HostedRoute& hosted) {
  using namespace ai;
  // The handlers keep this pointer, so the route has to outlive the rows.
  const HostedRoute* route = &hosted;
  auto request_ai_response = [route](App& app, const AiRequest& request) {
    return AiService(*route).request(app, request);
  };
  auto stream_ai_response = [route](App& app, AiRequestState& state, const std::string& request_id,
                                    const AiRequest& request, const Channel& on_event) {
    return AiService(*route).stream(app, state, request_id, request, channel_events(on_event));
  };
  rows.push_back(sync_command("has_ai_api_key", &has_ai_api_key, arg::AppHandle{}, arg::String{"provider"}));
  rows.push_back(sync_command("save_ai_api_key", &save_ai_api_key, arg::AppHandle{}, arg::String{"provider"},
                              arg::String{"apiKey"}));
  rows.push_back(sync_command("delete_ai_api_key", &delete_ai_api_key, arg::AppHandle{}, arg::String{"provider"}));
  rows.push_back(async_command("request_ai_response", request_ai_response, arg::AppHandle{},
                               arg::Record<AiRequest>{"request"}));
  rows.push_back(async_command("stream_ai_response", stream_ai_response, arg::AppHandle{}, arg::AiRequests{},
                               arg::String{"requestId"}, arg::Record<AiRequest>{"request"},
                               arg::ChannelArg{"onEvent", "AiStreamEvent", &write_ai_stream_event_shape}));
  rows.push_back(sync_command("cancel_ai_response", &cancel_ai_response, arg::AiRequests{}, arg::String{"requestId"}));
}

}  // namespace larkpen
