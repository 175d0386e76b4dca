/*
 * Carries out exchanges with the account service and turns their failures into messages for the
 * user. A snapshot runs two requests in turn, each passing through sending, reading and judging
 * before its record is used. Transport, reading and parsing trouble becomes a plain Failure, while
 * a 401 keeps its own kind up to the caller.
 */
#include "skyfolio/account_service.h"

#include "json/reader.h"

namespace larkpen::skyfolio {

Result<net::HttpClient> create_account_client() {
  // The client takes milliseconds, so 30 s becomes 30000.
  auto client = net::HttpClient::create({std::chrono::duration_cast<std::chrono::milliseconds>(kAccountRequestTimeout)});
  if (!client.ok()) return with_prefix("无法初始化账号服务: ", client.error());
  return std::move(client).value();
}

AccountResult<net::Response> send_account_request(const net::HttpClient& client, const net::Request& request) {
  auto response = client.send(request);
  if (!response.ok()) return AccountServiceError::failure("无法连接账号服务: " + response.error().message);
  return std::move(response).value();
}

Result<std::string> read_reply_text(net::Response& response) {
  uint16_t status = response.status();
  if (status >= 200 && status <= 299) return lossy_utf8(TRY(response.read_body()));
  auto start = TRY(response.read_body_start());
  std::string text = lossy_utf8(start.bytes);
  // JSON cut short will hardly parse, so service_error_message then shows this shortened raw text.
  if (start.cut) return truncate_chars(text, kServiceMessageLimit);
  return text;
}

// The view moves from the body to a string inside the parsed value. For
// {"error":{"message":"a"},"message":"b"} the result is "a"; with {"error":{},"message":"b"} it is
// "b". An empty "error" string still wins over "message", and read_account_response then puts the
// status text in its place.
std::string service_error_message(std::string_view body) {
  std::string_view text = body;
  auto parsed = json::parse(body);
  if (parsed.ok() && parsed->is_object()) {
    const json::Value* error = parsed->find("error");
    const json::Value* message = parsed->find("message");
    if (error != nullptr && error->is_string()) {
      text = error->as_string();
    } else if (const json::Value* inner = error != nullptr && error->is_object() ? error->find("message") : nullptr;
               inner != nullptr && inner->is_string()) {
      text = inner->as_string();
    } else if (message != nullptr && message->is_string()) {
      text = message->as_string();
    }
    return truncate_chars(text, kServiceMessageLimit);  // while parsed still owns text
  }
  return truncate_chars(text, kServiceMessageLimit);
}

AccountResult<AccountSnapshot> fetch_account_snapshot(const net::HttpClient& client, std::string_view token) {
  auto me = send_account_request(client, net::Request::get(cloud_url("/auth/me")).bearer(token));
  if (auto* error = std::get_if<AccountServiceError>(&me)) return std::move(*error);
  // The response is passed by reference out of the variant, since reading its body needs a mutable
  // object.
  auto user = read_account_response<UserEnvelope>(std::get<net::Response>(me));
  if (auto* error = std::get_if<AccountServiceError>(&user)) return std::move(*error);

  // Sent only once the user record has parsed, so a rejected token costs one request.
  auto usage_reply = send_account_request(client, net::Request::get(cloud_url("/ai/usage")).bearer(token));
  if (auto* error = std::get_if<AccountServiceError>(&usage_reply)) return std::move(*error);
  auto usage = read_account_response<UsageEnvelope>(std::get<net::Response>(usage_reply));
  if (auto* error = std::get_if<AccountServiceError>(&usage)) return std::move(*error);

  // Both variants hold their envelopes here, as each error has already returned, so std::get
  // cannot throw.
  return AccountSnapshot{std::move(std::get<UserEnvelope>(user).user), std::move(std::get<UsageEnvelope>(usage).usage)};
}

}  // namespace larkpen::skyfolio
