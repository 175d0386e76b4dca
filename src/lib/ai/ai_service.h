// The AI requests: one HTTP exchange per request, through Larkpen Cloud for
// "larkpen" or straight to the user's endpoint with the user's key, and the
// streamed form that turns server-sent events into channel messages.
#pragma once

#include <chrono>
#include <string>

#include "app/app.h"
#include "app/states.h"
#include "base/result.h"
#include "commands/channel.h"
#include "json/record.h"
#include "json/value.h"
#include "net/http_client.h"

namespace larkpen::ai {

// The argument of both AI commands. The payload is any JSON value here; it
// must be an object by the time it is sent.
struct AiRequest {
  std::string provider;
  std::string base_url;
  json::Value payload;
};

// One limit over the whole exchange: connecting, sending, the reply head and
// the reply body to its last byte.
inline constexpr std::chrono::milliseconds kAiRequestTimeout = std::chrono::seconds(120);

inline constexpr std::string_view kAiStopped = "AI 请求已停止";

class AiService {
 public:
  explicit AiService(std::chrono::milliseconds timeout = kAiRequestTimeout) : m_timeout(timeout) {}

  // Sends the request and answers the reply with its body unread. The hosted
  // route turns every status outside 2xx into its error text here; the
  // provider route hands back every status. An abort ends the exchange at once.
  Result<net::Response> send(App& app, const AiRequest& request, bool stream, const net::AbortHandle* abort) const;

  // The single request: the reply read whole and parsed as JSON.
  Result<json::Value> request(App& app, const AiRequest& request) const;

  // The streamed request: events on the channel, then null or the error.
  // Thread-safe; each call has its own signal, buffer and reply.
  Result<void> stream(App& app, AiRequestState& state, const std::string& request_id, const AiRequest& request,
                      const Channel& on_event) const;

 private:
  Result<net::Response> send_hosted(App& app, const AiRequest& request, bool stream,
                                    const net::AbortHandle* abort) const;
  Result<net::Response> send_to_provider(App& app, const AiRequest& request, bool stream,
                                         const net::AbortHandle* abort) const;

  std::chrono::milliseconds m_timeout;
};

// The command bodies, with the 120-second limit.
Result<json::Value> request_ai_response(App& app, const AiRequest& request);
Result<void> stream_ai_response(App& app, AiRequestState& state, const std::string& request_id,
                                const AiRequest& request, const Channel& on_event);

}  // namespace larkpen::ai

namespace larkpen::json {
template <>
struct RecordInfo<ai::AiRequest> {
  static constexpr std::string_view name = "AiRequest";
  static constexpr auto members =
      std::make_tuple(json::member("provider", &ai::AiRequest::provider),
                      json::member("baseUrl", &ai::AiRequest::base_url),
                      json::member("payload", &ai::AiRequest::payload));
};
}  // namespace larkpen::json
