#include "ai/ai_service.h"

#include "ai/endpoint.h"
#include "ai/providers.h"
#include "ai/registry.h"
#include "ai/stream_events.h"
#include "json/reader.h"
#include "json/writer.h"
#include "net/sse_reader.h"
#include "net/status.h"
#include "text/text.h"

namespace larkpen::ai {

namespace {

constexpr size_t kErrorBodyChars = 2000;
// Only the first 2000 characters of a failed reply are shown; reading stops
// here, so a server cannot make the app hold a huge error body.
constexpr size_t kErrorBodyBytes = 64 * 1024;
// A single reply is held whole; the same bound as a stream's unsplit text.
constexpr size_t kReplyBodyBytes = net::SseReader::kDefaultMaxBuffer;

bool is_success(uint16_t status) { return status >= 200 && status <= 299; }

std::string failed_status_text(uint16_t status, std::string_view body_text) {
  return "AI 服务返回 " + net::status_text(status) + ": " + truncate_chars(body_text, kErrorBodyChars);
}

// A copy of the payload object with "stream" set; the caller's value stays.
Result<json::Value> with_stream_flag(const json::Value& payload, bool stream) {
  if (!payload.is_object()) return make_error("AI 请求必须是 JSON 对象");
  json::Value copy = payload;
  copy.as_object().insert_or_assign("stream", json::Value(stream));
  return copy;
}

// Reads at most kErrorBodyBytes of a failed reply; a failed read is an empty text.
std::string read_error_body(net::Response& reply) {
  auto start = reply.read_body_start(kErrorBodyBytes);
  return start.ok() ? lossy_utf8(start->bytes) : std::string();
}

// Gives cancel a way into a blocking network wait: a cancel aborts the
// exchange, and the waker is taken away again when the stream ends.
class CancelHook {
 public:
  CancelHook(AiCancelSignal& signal, const net::AbortHandle& abort) : m_signal(signal) {
    m_signal.set_waker([abort] { abort.abort(); });
  }
  ~CancelHook() { release(); }
  // From here on a cancel no longer reaches the exchange.
  void release() { m_signal.set_waker(nullptr); }
  CancelHook(const CancelHook&) = delete;
  CancelHook& operator=(const CancelHook&) = delete;

 private:
  AiCancelSignal& m_signal;
};

Error send_failure(const Error& sink_error) { return with_prefix("发送 AI 流事件失败: ", sink_error); }

}  // namespace

Result<net::Response> AiService::send(App& app, const AiRequest& request, bool stream,
                                      const net::AbortHandle* abort) const {
  if (request.provider == kHostedProvider) return m_hosted->send(app, request.payload, stream, abort, m_timeout);
  return send_to_provider(app, request, stream, abort);
}

Result<net::Response> AiService::send_to_provider(App& app, const AiRequest& request, bool stream,
                                                  const net::AbortHandle* abort) const {
  auto key_entry = TRY(ai_key_entry(app, request.provider));
  auto stored = key_entry.store->read(key_entry.entry);
  if (!stored.ok()) return with_prefix("读取系统凭据库失败: ", stored.error());
  if (!stored->has_value()) return make_error("尚未保存 API Key");
  const std::string& key = **stored;
  // Another program may have left a key that would break the header.
  if (has_control_characters(key)) return make_error(std::string(kKeyControlCharacters));
  auto body = TRY(with_stream_flag(request.payload, stream));
  auto client = net::HttpClient::create(net::ClientOptions{m_timeout});
  if (!client.ok()) return with_prefix("AI 请求失败: ", client.error());
  auto endpoint = TRY(resolve_ai_endpoint(request.base_url));
  auto post = net::Request::post(endpoint);
  post.bearer(key).json_body(json::write(body));
  auto reply = client->send(post, abort);
  if (!reply.ok()) return with_prefix("AI 请求失败: ", reply.error());
  return std::move(reply).value();
}

Result<json::Value> AiService::request(App& app, const AiRequest& request) const {
  TRY_VOID(validate_ai_provider(request.provider));
  auto reply = TRY(send(app, request, false, nullptr));
  if (!is_success(reply.status())) return make_error(failed_status_text(reply.status(), read_error_body(reply)));
  auto body = reply.read_body(kReplyBodyBytes);
  if (!body.ok()) return with_prefix("读取 AI 响应失败: ", body.error());
  std::string text = lossy_utf8(body.value());
  auto parsed = json::parse(text);
  if (!parsed.ok()) return with_prefix("AI 响应不是有效 JSON: ", parsed.error());
  return std::move(parsed).value();
}

Result<void> AiService::stream(App& app, AiRequestState& state, const std::string& request_id,
                               const AiRequest& request, const AiEventSink& on_event) const {
  TRY_VOID(validate_ai_provider(request.provider));
  auto signal = TRY(register_ai_request(state, request_id));

  auto run = [&]() -> Result<void> {
    auto started = on_event(AiStreamEvent::started());
    if (!started.ok()) return send_failure(started.error());

    net::AbortHandle abort;
    CancelHook hook(*signal, abort);
    // A cancel is checked before every wait and wins over a result that is
    // ready at the same moment, so the page never waits for more network.
    if (signal->is_cancelled()) return make_error(std::string(kAiStopped));
    auto reply = send(app, request, true, &abort);
    if (signal->is_cancelled()) return make_error(std::string(kAiStopped));
    if (!reply.ok()) return std::move(reply).error();

    // A failed reply's body is read to its end (within its bound) whatever
    // a cancel says meanwhile: the page gets the service's reason.
    if (!is_success(reply->status())) {
      hook.release();
      return make_error(failed_status_text(reply->status(), read_error_body(reply.value())));
    }

    net::SseReader reader;
    bool completed_seen = false;
    std::optional<Error> outcome;
    auto on_data = [&](std::string_view data) -> net::SseFlow {
      auto value = json::parse(data);
      if (!value.ok()) return net::SseFlow::Continue;
      auto event = classify_ai_stream_event(value.value());
      if (!event) return net::SseFlow::Continue;
      if (event->kind == AiStreamEvent::Kind::Completed) completed_seen = true;
      auto sent = on_event(*event);
      if (!sent.ok()) {
        outcome = send_failure(sent.error());
        return net::SseFlow::Stop;
      }
      if (event->kind == AiStreamEvent::Kind::Error) {
        outcome = make_error(event->text);
        return net::SseFlow::Stop;
      }
      return net::SseFlow::Continue;
    };
    auto read = reply->read_chunks([&](std::string_view chunk) -> Result<void> {
      if (signal->is_cancelled()) return make_error(std::string(kAiStopped));
      auto flow = reader.feed(chunk, on_data);
      if (!flow.ok()) {
        outcome = with_prefix("读取 AI 流失败: ", flow.error());
        return flow.error();
      }
      if (flow.value() == net::SseFlow::Stop) return make_error("stream ended by an event");
      return {};
    });
    if (outcome) return *outcome;
    if (!read.ok()) {
      if (signal->is_cancelled()) return make_error(std::string(kAiStopped));
      return with_prefix("读取 AI 流失败: ", read.error());
    }

    // A service that answers one plain JSON response instead of an event
    // stream still gives a completed message.
    std::string rest = reader.finish();
    if (completed_seen) return {};
    std::string_view trimmed = trim_white_space(rest);
    if (trimmed.empty()) return {};
    auto value = json::parse(trimmed);
    if (!value.ok()) return {};
    auto sent = on_event(AiStreamEvent::completed(std::move(value).value()));
    if (!sent.ok()) return std::move(sent).error();
    return {};
  };

  Result<void> outcome = run();
  auto unregistered = unregister_ai_request(state, request_id, signal);
  if (!unregistered.ok()) return unregistered;
  return outcome;
}

}  // namespace larkpen::ai
