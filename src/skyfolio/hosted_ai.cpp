/*
 * Sends an AI request to the cloud service with the stored session's token and turns refusals into
 * JSON error text. The token is read once at the start and kept for the whole exchange, so a later
 * 401 can be matched against the session that was really used. The session lock is not held while
 * the request runs, which is why the stored token may have changed by the time the reply arrives.
 */
#include "skyfolio/hosted_ai.h"

#include "json/reader.h"
#include "json/writer.h"
#include "net/status.h"
#include "skyfolio/account_service.h"
#include "skyfolio/cloud_config.h"
#include "skyfolio/session_store.h"

namespace larkpen::skyfolio {

Result<json::Value> prepare_hosted_ai_payload(const json::Value& payload, bool stream) {
  if (!payload.is_object()) return make_error("AI 请求必须是 JSON 对象");
  // The caller's payload stays as it was; in the copy, both keys replace values the payload
  // already had.
  json::Value copy = payload;
  copy.as_object()["workspaceMode"] = "desktop-local";
  copy.as_object()["stream"] = stream;
  return copy;
}

// A 429 without a message or usage gives {"code":"quota_exceeded","message":"今日 AI
// 额度已用完","usage":null}. The service's own message is preferred whenever one is found.
std::string hosted_ai_error_text(uint16_t status, std::string_view body) {
  auto parsed = json::parse(body);
  json::Value value = parsed.ok() ? std::move(parsed).value() : json::Value();
  std::string message = service_error_message(body);
  json::Writer w;
  w.begin_object();
  w.key("code");
  if (status == 429) {
    w.string("quota_exceeded");
    w.key("message");
    w.string(message.empty() ? "今日 AI 额度已用完" : message);
    w.key("usage");
    // The key is written for each 429, with null when the body has no usage, so a reader need not
    // test for its presence.
    const json::Value* usage = value.is_object() ? value.find("usage") : nullptr;
    if (usage != nullptr) w.value(*usage);
    else w.null();
  } else if (status == 401) {
    w.string("authentication_expired");
    w.key("message");
    w.string(message.empty() ? "登录已过期，请重新登录" : message);
  } else {
    w.string("hosted_ai_error");
    w.key("message");
    w.string(message.empty() ? "Larkpen Cloud 返回 " + net::status_text(status) : message);
  }
  w.end_object();
  return std::move(w).text();
}

Result<net::Response> send_hosted_ai_request(App& app, const json::Value& payload, bool stream,
                                             const net::AbortHandle* abort, std::chrono::milliseconds timeout) {
  auto path = TRY(session_file_path(app));
  auto token = TRY(load_session_token(path));
  // A missing session is reported in the same form as a refused one, without sending a request.
  if (!token) return make_error(hosted_ai_error_text(401, "登录已过期，请重新登录"));
  auto client = net::HttpClient::create({timeout});
  if (!client.ok()) return with_prefix("Larkpen Cloud 请求失败: ", client.error());
  auto prepared = TRY(prepare_hosted_ai_payload(payload, stream));
  auto request = net::Request::post(cloud_url("/ai/responses"))
                     .bearer(*token)
                     .json_body(json::write(prepared))
                     .with_timeout(timeout);
  auto response = client->send(request, abort);
  if (!response.ok()) return with_prefix("Larkpen Cloud 请求失败: ", response.error());
  uint16_t status = response->status();
  if (status >= 200 && status <= 299) return std::move(response).value();
  auto body = read_reply_text(*response);
  // An unreadable body counts as empty: the status alone still selects the error code and a
  // default message.
  std::string text = body.ok() ? std::move(body).value() : std::string();
  // A cancelled request is dropped where it stands: its 401 clears nothing.
  if (abort != nullptr && abort->aborted()) return make_error(std::string(net::kAbortedText));
  if (status == 401) {
    // Only the session this request used is expired; one stored meanwhile stays.
    TRY_VOID(clear_session_if_token(path, *token));
  }
  return make_error(hosted_ai_error_text(status, text));
}

}  // namespace larkpen::skyfolio
