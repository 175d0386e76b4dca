// What every account command shares: the account-service client (a new one
// per command, 30 s per request), sending, reading and judging a reply, the
// service's own error text, and fetching the signed-in account.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "json/record.h"
#include "net/http_client.h"
#include "net/status.h"
#include "skyfolio/cloud_config.h"
#include "skyfolio/records.h"
#include "text/text.h"

namespace larkpen::skyfolio {

inline constexpr std::chrono::seconds kAccountRequestTimeout{30};
inline constexpr size_t kServiceMessageLimit = 2000;

// The failure of one exchange with the account service. Only 401 is
// Unauthorized; callers look at the kind only to decide whether the stored
// session must go.
struct AccountServiceError {
  enum class Kind { Unauthorized, Failure };
  Kind kind = Kind::Failure;
  std::string message;

  bool unauthorized() const { return kind == Kind::Unauthorized; }
  static AccountServiceError failure(std::string message) { return {Kind::Failure, std::move(message)}; }
};

template <typename T>
using AccountResult = std::variant<T, AccountServiceError>;

// "无法初始化账号服务: " and the client's error when it cannot be made.
Result<net::HttpClient> create_account_client();

// Sends one request; no reply is a Failure "无法连接账号服务: " + error.
AccountResult<net::Response> send_account_request(const net::HttpClient& client, const net::Request& request);

// The error text a failed reply carries: "error" as a string, else the
// "message" of an "error" object, else a top-level "message", else the body
// itself; its first 2000 characters.
std::string service_error_message(std::string_view body);

// A reply's body as UTF-8 (bad bytes become U+FFFD). A success is read
// whole, up to the cap; a failed reply is read up to the cap and no further,
// and a body that goes on past it counts as its first 2000 characters, all
// that its error text can show, so the service's message is not lost.
Result<std::string> read_reply_text(net::Response& response);

// Reads the whole reply and judges it: a body that cannot be read, a status
// outside 200..299 (Unauthorized for 401), or a 2xx body that is not T.
template <typename T>
AccountResult<T> read_account_response(net::Response& response) {
  auto body = read_reply_text(response);
  if (!body.ok()) return AccountServiceError::failure("读取账号服务响应失败: " + body.error().message);
  uint16_t status = response.status();
  if (status < 200 || status > 299) {
    std::string message = service_error_message(*body);
    if (message.empty()) message = "账号服务返回 " + net::status_text(status);
    return AccountServiceError{status == 401 ? AccountServiceError::Kind::Unauthorized
                                             : AccountServiceError::Kind::Failure,
                               std::move(message)};
  }
  auto record = json::read<T>(*body);
  if (!record.ok()) return AccountServiceError::failure("账号服务响应格式无效: " + record.error().message);
  return std::move(record).value();
}

// GET /auth/me, then GET /ai/usage, with the bearer token; the first failure ends it.
AccountResult<AccountSnapshot> fetch_account_snapshot(const net::HttpClient& client, std::string_view token);

// Turns an account result into a command result: the error's message alone.
template <typename T>
Result<T> message_only(AccountResult<T> outcome) {
  if (auto* error = std::get_if<AccountServiceError>(&outcome)) return make_error(std::move(error->message));
  return std::move(std::get<T>(outcome));
}

}  // namespace larkpen::skyfolio
