// Asking for an e-mail code, registering and signing in with e-mail and password.
#include "json/writer.h"
#include "skyfolio/account_service.h"
#include "skyfolio/cloud_commands.h"
#include "skyfolio/session_store.h"

namespace larkpen::skyfolio {

namespace {

// Requests e-mail codes and turns a registration or a sign-in into a stored session plus the
// account it belongs to. Both entry points trim the typed fields into a request body and hand it
// to one shared template, to which they differ only in endpoint and body type. A failed step
// returns its error at once, so a token that fails its test or cannot fetch an account is not
// stored.
std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// Sends the registration or sign-in body, tests the issued token, fetches
// the account with it, and only then stores the session.
template <typename Body>
Result<AccountSnapshot> sign_in(App& app, std::string_view endpoint, const Body& body) {
  // Resolved before any request goes out, so a path failure ends the flow before the server has
  // registered anyone or issued a token.
  auto path = TRY(session_file_path(app));
  auto client = TRY(create_account_client());
  auto request =
      net::Request::post(cloud_url(endpoint)).header("X-Larkpen-Client", "desktop").json_body(json::to_json(body));
  auto reply = TRY(message_only(send_account_request(client, request)));
  auto auth = TRY(message_only(read_account_response<AuthResponse>(reply)));
  if (!is_hex_identifier(auth.sessionToken)) return make_error("账号服务返回了无效的会话凭据");
  auto account = TRY(message_only(fetch_account_snapshot(client, auth.sessionToken)));
  TRY_VOID(store_session(path, auth.sessionToken));
  return account;
}

}  // namespace

Result<VerificationResult> send_skyfolio_verification_code(std::string email, std::string language) {
  auto client = TRY(create_account_client());
  VerificationCodeRequest body{trimmed(email), trimmed(language)};
  auto request = net::Request::post(cloud_url("/auth/email/send-code")).json_body(json::to_json(body));
  auto reply = TRY(message_only(send_account_request(client, request)));
  return message_only(read_account_response<VerificationResult>(reply));
}

Result<AccountSnapshot> register_skyfolio(App& app, RegisterInput input) {
  // The password goes on exactly as typed, since spaces at its ends may belong to it; the other
  // fields are trimmed.
  RegisterRequest body{trimmed(input.displayName), trimmed(input.email), input.password,
                       trimmed(input.verificationCode)};
  return sign_in(app, "/auth/register", body);
}

Result<AccountSnapshot> login_skyfolio(App& app, LoginInput input) {
  LoginRequest body{trimmed(input.email), input.password};
  return sign_in(app, "/auth/login", body);
}

}  // namespace larkpen::skyfolio
