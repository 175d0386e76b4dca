// Restoring the session, refreshing the usage and signing out.
#include "skyfolio/account_service.h"
#include "skyfolio/cloud_commands.h"
#include "skyfolio/hosted_ai.h"
#include "skyfolio/session_store.h"

namespace larkpen::skyfolio {

Result<std::optional<AccountSnapshot>> restore_skyfolio_session(App& app) {
  auto path = TRY(session_file_path(app));
  auto token = TRY(load_session_token(path));
  if (!token) return std::optional<AccountSnapshot>();
  auto client = TRY(create_account_client());
  auto outcome = fetch_account_snapshot(client, *token);
  if (auto* account = std::get_if<AccountSnapshot>(&outcome)) return std::optional<AccountSnapshot>(std::move(*account));
  auto& error = std::get<AccountServiceError>(outcome);
  if (!error.unauthorized()) return make_error(std::move(error.message));
  // The service refused this very token, so only it is removed: a session
  // stored by a sign-in meanwhile stays.
  TRY_VOID(clear_session_if_token(path, *token));
  return std::optional<AccountSnapshot>();
}

Result<AiUsage> refresh_skyfolio_usage(App& app) {
  auto path = TRY(session_file_path(app));
  auto token = TRY(load_session_token(path));
  if (!token) return make_error("请先登录");
  auto client = TRY(create_account_client());
  auto reply = TRY(message_only(send_account_request(client, net::Request::get(cloud_url("/ai/usage")).bearer(*token))));
  auto outcome = read_account_response<UsageEnvelope>(reply);
  if (auto* usage = std::get_if<UsageEnvelope>(&outcome)) return std::move(usage->usage);
  auto& error = std::get<AccountServiceError>(outcome);
  if (!error.unauthorized()) return make_error(std::move(error.message));
  TRY_VOID(clear_session_if_token(path, *token));
  return make_error(hosted_ai_error_text(401, error.message));
}

Result<void> logout_skyfolio(App& app) {
  auto path = TRY(session_file_path(app));
  auto token = TRY(load_session_token(path));
  TRY_VOID(clear_session(path));
  if (token) {
    // The service is told, but nothing it answers (or fails to) changes the outcome.
    if (auto client = create_account_client(); client.ok()) {
      (void)client->send(net::Request::post(cloud_url("/auth/logout")).bearer(*token));
    }
  }
  // Signing out leaves no session behind: one that another command stored
  // while the request was under way goes too.
  return clear_session(path);
}

}  // namespace larkpen::skyfolio
