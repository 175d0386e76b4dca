// The AI requests: one HTTP exchange per request, through Larkpen Cloud for
// "larkpen" or straight to the user's endpoint with the user's key, and the
// streamed form that turns server-sent events into stream events.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "ai/hosted_route.h"
#include "ai/stream_events.h"
#include "app/app.h"
#include "app/states.h"
#include "base/result.h"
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

// Receives the events of a streamed request in order; a failure ends the
// stream with "发送 AI 流事件失败: " and its text. Called on the stream's thread.
using AiEventSink = std::function<Result<void>(const AiStreamEvent&)>;

class AiService {
 public:
  // hosted carries the "larkpen" provider's requests and must outlive the service.
  explicit AiService(const HostedRoute& hosted, std::chrono::milliseconds timeout = kAiRequestTimeout)
      : m_hosted(&hosted), m_timeout(timeout) {}

  // Sends the request and answers the reply with its body unread. The hosted
  // route turns every status outside 2xx into its error text here; the
  // provider route hands back every status. An abort ends the exchange at once.
  Result<net::Response> send(App& app, const AiRequest& request, bool stream, const net::AbortHandle* abort) const;

  // The single request: the reply read whole and parsed as JSON.
  Result<json::Value> request(App& app, const AiRequest& request) const;

  // The streamed request: events to on_event, then null or the error.
  // Thread-safe; each call has its own signal, buffer and reply.
  Result<void> stream(App& app, AiRequestState& state, const std::string& request_id, const AiRequest& request,
                      const AiEventSink& on_event) const;

 private:
  Result<net::Response> send_to_provider(App& app, const AiRequest& request, bool stream,
                                         const net::AbortHandle* abort) const;

  const HostedRoute* m_hosted;
  std::chrono::milliseconds m_timeout;
};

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
