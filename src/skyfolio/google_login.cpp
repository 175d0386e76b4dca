// Google desktop sign-in: start an attempt and open Google's page in the
// browser, poll the cloud service until the attempt is finished, claim it
// (storing the session) unless it was cancelled here meanwhile.
#include <chrono>

#include "json/reader.h"
#include "json/writer.h"
#include "skyfolio/account_service.h"
#include "skyfolio/cloud_commands.h"
#include "skyfolio/session_store.h"

namespace larkpen::skyfolio {

namespace {

// Compared with the whole path of the parsed address, so a longer or shorter path is refused.
constexpr std::string_view kGooglePath = "/o/oauth2/v2/auth";

// A clock set before 1970 gives a negative count, which the unsigned cast would turn into a huge
// time; it is reported as an error instead. Fractions of a second are dropped.
Result<uint64_t> now_seconds() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return make_error("系统时间无效");
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

// Stops at UINT64_MAX instead of wrapping to a small number: UINT64_MAX - 1 plus 5 gives
// UINT64_MAX. The start check needs this because it adds the service's expiresIn before its range
// has been tested.
uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Codes that reach the page as a finished, failed attempt; another code makes the poll return an
// error. "cancelled" is not listed because the poll itself produces it when the local claim is
// refused.
bool is_service_failure_code(std::string_view code) {
  return code == "expired" || code == "invalid" || code == "oauth_failed" || code == "access_denied" ||
         code == "registration_disabled";
}

}  // namespace

std::string GoogleLoginPoll::to_json() const {
  json::Writer w;
  w.begin_object();
  w.key("status");
  if (std::holds_alternative<Pending>(form)) {
    w.string("pending");
  } else if (const auto* complete = std::get_if<Complete>(&form)) {
    w.string("complete");
    w.key("account");
    w.raw(json::to_json(complete->account));
  } else {
    w.string("failed");
    w.key("code");
    w.string(std::get<Failed>(form).code);
  }
  w.end_object();
  return std::move(w).text();
}

// With now = 1000 and expiresIn = 600, expiresAt must lie from 701 to 1900: 300 seconds of clock
// difference are allowed on both sides. For now up to 300 the lower bound is 0, which avoids
// unsigned underflow and still refuses an expiresAt of 0.
Result<void> check_google_start_reply(const GoogleStartResponse& reply, uint64_t now) {
  uint64_t lower = now > 300 ? now - 300 : 0;
  uint64_t upper = saturating_add(saturating_add(now, reply.expiresIn), 300);
  bool valid = is_hex_identifier(reply.attemptId) && is_hex_identifier(reply.pollSecret) && reply.expiresIn >= 1 &&
               reply.expiresIn <= 600 && reply.expiresAt > lower && reply.expiresAt <= upper &&
               reply.pollIntervalMs >= 250 && reply.pollIntervalMs <= 10000;
  if (!valid) return make_error("Google 登录服务响应无效");
  return {};
}

// The tests run on the parsed parts, not on the text, so Google's host name inside a query or at
// the start of a longer host does not pass. The query is left unchecked, as it differs between
// attempts.
Result<net::Url> check_google_authorization_url(std::string_view text) {
  auto url = net::Url::parse(text);
  if (!url.ok()) return make_error("Google 授权地址格式无效");
  bool trusted = url->scheme() == "https" && url->host() == std::string(kGoogleSignInHost) &&
                 !url->has_opaque_path() && url->pathname() == kGooglePath;
  if (!trusted) return make_error("Google 授权地址不受信任");
  return std::move(url).value();
}

// The status is judged before the body. A 202 is pending whatever it contains, and a 200 must
// carry a well-formed session token, so a 200 holding only {"code":"expired"} is an Error. For
// other statuses a known code gives Failed, and the rest become an Error with the service's
// message or the status text.
GoogleClaimOutcome google_claim_outcome(uint16_t status, std::string_view body) {
  using Kind = GoogleClaimOutcome::Kind;
  if (status == 202) return {Kind::Pending, {}};
  if (status == 200) {
    auto auth = json::read<AuthResponse>(body);
    if (!auth.ok()) return {Kind::Error, "Google 登录响应格式无效: " + auth.error().message};
    if (!is_hex_identifier(auth->sessionToken)) return {Kind::Error, "账号服务返回了无效的会话凭据"};
    return {Kind::Complete, std::move(auth->sessionToken)};
  }
  // The body may be something other than JSON, or JSON that is not an object; both fall through to
  // the message below.
  if (auto parsed = json::parse(body); parsed.ok() && parsed->is_object()) {
    const json::Value* code = parsed->find("code");
    if (code != nullptr && code->is_string() && is_service_failure_code(code->as_string())) {
      return {Kind::Failed, code->as_string()};
    }
  }
  std::string message = service_error_message(body);
  if (message.empty()) message = "Google 登录服务返回 " + net::status_text(status);
  return {Kind::Error, std::move(message)};
}

// Works on the bare map, so the caller must already hold the state's lock. An attempt expiring at
// 1000 is dropped once now is 1000.
void prune_google_attempts(GoogleLoginMap& attempts, uint64_t now) {
  std::erase_if(attempts, [now](const auto& entry) { return entry.second.expires_at <= now; });
}

// Expired attempts are removed here, when a new one is recorded, which keeps the map from growing
// with abandoned sign-ins. An entry with the same id is replaced and is pending again.
Result<void> record_google_attempt(GoogleLoginState& state, std::string_view attempt_id, uint64_t expires_at) {
  uint64_t now = TRY(now_seconds());
  auto attempts = TRY(state.attempts.lock());
  prune_google_attempts(*attempts, now);
  (*attempts)[std::string(attempt_id)] = GoogleLoginAttempt{GoogleLoginPending{}, expires_at};
  return {};
}

// Returns false for an attempt that is unknown, cancelled or already claimed, and then stores
// nothing. If storing fails, the error is returned and the attempt stays pending.
Result<bool> claim_google_attempt(GoogleLoginState& state, std::string_view attempt_id,
                                  const std::filesystem::path& session_path, std::string_view token) {
  auto attempts = TRY(state.attempts.lock());
  auto it = attempts->find(attempt_id);
  if (it == attempts->end() || !std::holds_alternative<GoogleLoginPending>(it->second.outcome)) return false;
  // Stored while the attempt's lock is held, so a cancel cannot slip in between.
  TRY_VOID(store_session(session_path, token));
  // The token is kept so that a later cancel can delete exactly the session this attempt stored.
  it->second.outcome = GoogleLoginClaimed{std::string(token)};
  return true;
}

Result<GoogleLoginStart> start_google_skyfolio_login(App& app, GoogleLoginState& state) {
  auto client = TRY(create_account_client());
  auto request = net::Request::post(cloud_url("/auth/google/desktop/start")).header("X-Larkpen-Client", "desktop");
  auto reply = TRY(message_only(send_account_request(client, request)));
  auto start = TRY(message_only(read_account_response<GoogleStartResponse>(reply)));
  uint64_t now = TRY(now_seconds());
  // Both checks come before the browser opens, so an unacceptable reply never leads to a page
  // being shown.
  TRY_VOID(check_google_start_reply(start, now));
  auto url = TRY(check_google_authorization_url(start.authorizationUrl));
  auto opened = app.opener().open_url(url.href());
  if (!opened.ok()) return with_prefix("无法打开系统浏览器: ", opened.error());
  // Recorded before the id is returned, so the page cannot poll for an attempt the state does not
  // know yet. If the browser failed to open, nothing is recorded.
  TRY_VOID(record_google_attempt(state, start.attemptId, start.expiresAt));
  return GoogleLoginStart{start.attemptId, start.pollSecret, start.expiresIn, start.expiresAt, start.pollIntervalMs};
}

Result<json::RawJson> poll_google_skyfolio_login(App& app, GoogleLoginState& state, std::string attempt_id,
                                                 std::string poll_secret) {
  if (!is_hex_identifier(attempt_id) || !is_hex_identifier(poll_secret)) return make_error("Google 登录请求无效");
  auto client = TRY(create_account_client());
  auto request = net::Request::post(cloud_url("/auth/google/desktop/claim"))
                     .header("X-Larkpen-Client", "desktop")
                     .json_body(json::to_json(GoogleClaimRequest{attempt_id, poll_secret}));
  auto reply = TRY(message_only(send_account_request(client, request)));
  // The body is read as plain text, not as one fixed record, because its shape depends on the
  // status.
  auto body = read_reply_text(reply);
  if (!body.ok()) return with_prefix("读取账号服务响应失败: ", body.error());
  auto outcome = google_claim_outcome(reply.status(), *body);
  using Kind = GoogleClaimOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Pending: return json::RawJson{GoogleLoginPoll{GoogleLoginPoll::Pending{}}.to_json()};
    case Kind::Failed: return json::RawJson{GoogleLoginPoll{GoogleLoginPoll::Failed{outcome.value}}.to_json()};
    case Kind::Error: return make_error(std::move(outcome.value));
    case Kind::Complete: break;
  }
  // The account is fetched before the claim, so a failed fetch stores no session. No attempt lock
  // is held during these requests; a cancel may arrive meanwhile, and the claim then returns
  // false.
  auto account = TRY(message_only(fetch_account_snapshot(client, outcome.value)));
  auto path = TRY(session_file_path(app));
  bool claimed = TRY(claim_google_attempt(state, attempt_id, path, outcome.value));
  if (!claimed) return json::RawJson{GoogleLoginPoll{GoogleLoginPoll::Failed{"cancelled"}}.to_json()};
  return json::RawJson{GoogleLoginPoll{GoogleLoginPoll::Complete{std::move(account)}}.to_json()};
}

// An unknown attempt counts as success. Marking a pending one cancelled makes the claim of a poll
// still under way fail, while a claimed one also loses its stored session, unless a newer sign-in
// has replaced it.
Result<void> cancel_google_skyfolio_login(App& app, GoogleLoginState& state, std::string attempt_id) {
  if (!is_hex_identifier(attempt_id)) return make_error("Google 登录请求无效");
  auto path = TRY(session_file_path(app));
  auto attempts = TRY(state.attempts.lock());
  auto it = attempts->find(attempt_id);
  if (it == attempts->end()) return {};
  if (const auto* claimed = std::get_if<GoogleLoginClaimed>(&it->second.outcome)) {
    // Under the attempt's lock, before the session file's own lock.
    TRY_VOID(clear_session_if_token(path, claimed->session_token));
  }
  // Reached only if the deletion, where needed, succeeded. After a failed deletion the attempt
  // stays claimed, so another cancel can try again.
  it->second.outcome = GoogleLoginCancelled{};
  return {};
}

}  // namespace larkpen::skyfolio
