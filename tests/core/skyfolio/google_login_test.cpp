/*
 * Tests the Google desktop sign-in, from direct checks of the start reply, the authorization
 * address and the claim reply up to the start, poll and cancel commands run against scripted
 * replies. Start records an attempt by id in a shared map. Poll claims a token, fetches the
 * account and usage, and stores the session only if the attempt is still pending; cancel marks the
 * attempt and deletes a session that the attempt itself stored. The fixture's commands use the id
 * token_of('a') and the secret token_of('b'), so a test must record its attempt under that id for
 * them to find it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "json/reader.h"
#include "skyfolio/cloud_commands.h"
#include "skyfolio/session_store.h"
#include "support/cloud_fixture.h"

namespace larkpen::skyfolio {
namespace {

using testing::token_of;

// Whole seconds since the Unix epoch, the unit in which expires_at is compared.
uint64_t now() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Fills the reply by position: id, secret, address, a lifetime of 600, the expiry, and a poll
// interval of 1000 ms. Whether it passes then depends on expires_at alone.
GoogleStartResponse good_reply(uint64_t expires_at) {
  return {token_of('a'), token_of('b'), "https://accounts.google.com/o/oauth2/v2/auth?x=1", 600, expires_at, 1000};
}

TEST(GoogleStartChecksTest, BoundariesOfTheReply) {
  struct Case {
    std::string what;
    GoogleStartResponse reply;
    uint64_t now;
    bool valid;
  };
  // A fixed clock makes the window exact. An expiry must be later than t - 300 and no later than t
  // + 900, so 999,701 passes and 999,700 fails, while 1,000,900 passes and 1,000,901 fails.
  const uint64_t t = 1'000'000;
  // Changes a copy of the good reply, so a row differs from it in one field and a refusal can be
  // pinned on that field.
  auto with = [&](auto change) {
    auto reply = good_reply(t);
    change(reply);
    return reply;
  };
  // The last clock rows guard the unsigned arithmetic. At 200, taking off 300 must stop at 0
  // instead of wrapping, so expiry 1 passes and 0 fails. At UINT64_MAX - 10, adding 900 would wrap
  // to 889 and refuse a valid reply, so the sum must stop at the maximum.
  std::vector<Case> cases = {
      {"good", good_reply(t), t, true},
      {"expiresIn 0", with([](auto& r) { r.expiresIn = 0; }), t, false},
      {"expiresIn 1", with([](auto& r) { r.expiresIn = 1; }), t, true},
      {"expiresIn 600", with([](auto& r) { r.expiresIn = 600; }), t, true},
      {"expiresIn 601", with([](auto& r) { r.expiresIn = 601; }), t, false},
      {"poll 249", with([](auto& r) { r.pollIntervalMs = 249; }), t, false},
      {"poll 250", with([](auto& r) { r.pollIntervalMs = 250; }), t, true},
      {"poll 10000", with([](auto& r) { r.pollIntervalMs = 10000; }), t, true},
      {"poll 10001", with([](auto& r) { r.pollIntervalMs = 10001; }), t, false},
      {"expiresAt 999700", good_reply(999'700), t, false},
      {"expiresAt 999701", good_reply(999'701), t, true},
      {"expiresAt 1000900", good_reply(1'000'900), t, true},
      {"expiresAt 1000901", good_reply(1'000'901), t, false},
      {"early clock, expiresAt 1", good_reply(1), 200, true},
      {"early clock, expiresAt 0", good_reply(0), 200, false},
      {"huge expiresAt saturates", good_reply(UINT64_MAX), UINT64_MAX - 10, true},
      {"id 63", with([](auto& r) { r.attemptId = std::string(63, 'a'); }), t, false},
      {"id 65", with([](auto& r) { r.attemptId = std::string(65, 'a'); }), t, false},
      {"id capital", with([](auto& r) { r.attemptId = token_of('A'); }), t, false},
      {"secret capital", with([](auto& r) { r.pollSecret = token_of('F'); }), t, false},
  };
  for (const auto& c : cases) {
    auto checked = check_google_start_reply(c.reply, c.now);
    EXPECT_EQ(checked.ok(), c.valid) << c.what;
    if (!checked.ok()) {
      // One text serves every refused field; the row's name in the failure output tells which one
      // it was.
      EXPECT_EQ(checked.error().message, "Google 登录服务响应无效");
    }
  }
}

TEST(GoogleAddressTest, TrustsOnlyGooglesSignInPage) {
  struct Case {
    const char* url;
    const char* answer;  // the serialization, or the error
  };
  // The comparison is made on the parsed address: capitals in scheme and host are lowered and
  // "x/.." is resolved first. Host and path must then match exactly, so a subdomain, a longer host
  // name, a trailing slash or a capital O is refused. Text that does not parse gets a different
  // error from an address that parses but does not match.
  for (const auto& c : {
           Case{"https://accounts.google.com/o/oauth2/v2/auth?client_id=x", "https://accounts.google.com/o/oauth2/v2/auth?client_id=x"},
           Case{"HTTPS://ACCOUNTS.GOOGLE.COM/o/oauth2/v2/auth", "https://accounts.google.com/o/oauth2/v2/auth"},
           Case{"https://accounts.google.com:8443/o/oauth2/v2/auth#f", "https://accounts.google.com:8443/o/oauth2/v2/auth#f"},
           Case{"https://accounts.google.com/o/x/../oauth2/v2/auth", "https://accounts.google.com/o/oauth2/v2/auth"},
           Case{"https://accounts.google.com/o/oauth2/v2/auth/", "Google 授权地址不受信任"},
           Case{"https://evil.accounts.google.com/o/oauth2/v2/auth", "Google 授权地址不受信任"},
           Case{"https://accounts.google.com.evil.test/o/oauth2/v2/auth", "Google 授权地址不受信任"},
           Case{"http://accounts.google.com/o/oauth2/v2/auth", "Google 授权地址不受信任"},
           Case{"https://accounts.google.com/O/oauth2/v2/auth", "Google 授权地址不受信任"},
           Case{"not a url", "Google 授权地址格式无效"},
           Case{"https://", "Google 授权地址格式无效"},
       }) {
    // Success hands back the parsed URL, so what a caller goes on to use is the form that was
    // checked.
    auto url = check_google_authorization_url(c.url);
    EXPECT_EQ(url.ok() ? url->href() : url.error().message, c.answer) << c.url;
  }
}

TEST(GoogleClaimOutcomeTest, ReadsEachKindOfReply) {
  using Kind = GoogleClaimOutcome::Kind;
  // What value holds depends on kind: the token for Complete, the code for Failed, a message for
  // Error, and nothing for Pending.
  struct Case {
    uint16_t status;
    std::string body;
    Kind kind;
    std::string value;
  };
  // Only 200 is read for a token; the same body under 201 is an error. A 400 or 401 counts as
  // Failed only when its code is a recognised string in exact case. Otherwise the message is the
  // "error" field, then the raw body, then the status line if the body is empty, so a code of 5
  // with the error "bad" gives "bad".
  for (const auto& c : std::vector<Case>{
           {202, "", Kind::Pending, ""},
           {200, R"({"sessionToken":")" + token_of('c') + "\"}", Kind::Complete, token_of('c')},
           {200, R"({"sessionToken":")" + token_of('C') + "\"}", Kind::Error, "账号服务返回了无效的会话凭据"},
           {201, R"({"sessionToken":")" + token_of('c') + "\"}", Kind::Error, R"({"sessionToken":")" + token_of('c') + "\"}"},
           {204, "", Kind::Error, "Google 登录服务返回 204 No Content"},
           {400, R"({"code":"expired"})", Kind::Failed, "expired"},
           {401, R"({"code":"access_denied","error":"x"})", Kind::Failed, "access_denied"},
           {400, R"({"code":"EXPIRED"})", Kind::Error, R"({"code":"EXPIRED"})"},
           {400, R"({"code":5,"error":"bad"})", Kind::Error, "bad"},
           {400, R"({"code":"other"})", Kind::Error, R"({"code":"other"})"},
           {500, "", Kind::Error, "Google 登录服务返回 500 Internal Server Error"},
       }) {
    auto outcome = google_claim_outcome(c.status, c.body);
    EXPECT_EQ(outcome.kind, c.kind) << c.status << " " << c.body;
    EXPECT_EQ(outcome.value, c.value) << c.status << " " << c.body;
  }
  auto unreadable = google_claim_outcome(200, "nope");
  EXPECT_EQ(unreadable.kind, Kind::Error);
  // Only the prefix is compared, since the parser's own detail follows it.
  EXPECT_EQ(unreadable.value.rfind("Google 登录响应格式无效: ", 0), 0u) << unreadable.value;
}

class GoogleLoginTest : public testing::CloudTest {
 protected:
  // The map that the app's commands work on, so a test can record an attempt without running a
  // start.
  GoogleLoginState& state() { return app().google_login_state(); }
  // The address is pasted into the JSON as it stands, so it must contain nothing that needs
  // escaping.
  void script_start(const std::string& url, uint64_t expires_at) {
    script("POST", "/auth/google/desktop/start", 200,
           R"({"attemptId":")" + token_of('a') + R"(","pollSecret":")" + token_of('b') + R"(","authorizationUrl":")" +
               url + R"(","expiresIn":600,"expiresAt":)" + std::to_string(expires_at) + R"(,"pollIntervalMs":1000})");
  }
  // A poll that receives a token asks for both the account and the usage, so both must be scripted
  // before it can complete.
  void script_account() {
    script("GET", "/auth/me", 200, R"({"user":{"id":"u","email":"e","displayName":"d","createdAt":"c"}})");
    script("GET", "/ai/usage", 200, R"({"usage":{"quota":1,"usedToday":0,"remaining":1,"reset":"r"}})");
  }
  void script_claim_token(const std::string& token) {
    script("POST", "/auth/google/desktop/claim", 200, R"({"sessionToken":")" + token + "\"}");
  }
  Answer poll() {
    return invoke("poll_google_skyfolio_login",
                  R"({"attemptId":")" + token_of('a') + R"(","pollSecret":")" + token_of('b') + "\"}");
  }
  Answer cancel() { return invoke("cancel_google_skyfolio_login", R"({"attemptId":")" + token_of('a') + "\"}"); }
  // Copies the entry out under the lock, which is released on return. A test can then inspect the
  // copy and still run a poll or cancel, which need the same map.
  std::optional<GoogleLoginAttempt> attempt() {
    auto attempts = state().attempts.lock();
    auto it = (*attempts)->find(token_of('a'));
    if (it == (*attempts)->end()) return std::nullopt;
    return it->second;
  }
};

TEST_F(GoogleLoginTest, StartOpensTheParsedAddressAndRecordsThePendingAttempt) {
  uint64_t expires = now() + 600;
  script_start("HTTPS://Accounts.Google.com/o/oauth2/v2/auth?a=1", expires);
  // The command takes no arguments: the extra field is tolerated here, and the request body
  // checked below stays empty.
  auto answer = invoke("start_google_skyfolio_login", R"({"ignored":true})");
  ASSERT_TRUE(answer.ok) << answer.text;
  // The authorization address is left out of the answer, because the command opens the browser
  // itself.
  EXPECT_EQ(answer.text, R"({"attemptId":")" + token_of('a') + R"(","pollSecret":")" + token_of('b') +
                             R"(","expiresIn":600,"expiresAt":)" + std::to_string(expires) + R"(,"pollIntervalMs":1000})");
  // The opener must get the parsed form with its lower-case host, not the spelling the server
  // sent.
  EXPECT_EQ(m_app.opener().opened(), std::vector<std::string>{"https://accounts.google.com/o/oauth2/v2/auth?a=1"});
  auto held = attempt();
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(std::holds_alternative<GoogleLoginPending>(held->outcome));
  EXPECT_EQ(held->expires_at, expires);
  auto requests = received();
  EXPECT_EQ(requests[0].header("x-larkpen-client").value_or(""), "desktop");
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(GoogleLoginTest, AnUntrustedAddressOpensNothingAndRecordsNothing) {
  // The trusted name is only the beginning of this host. The check has to come before both the
  // opening and the recording.
  script_start("https://accounts.google.com.evil.test/o/oauth2/v2/auth", now() + 600);
  EXPECT_EQ(invoke("start_google_skyfolio_login").text, "Google 授权地址不受信任");
  EXPECT_TRUE(m_app.opener().opened().empty());
  EXPECT_FALSE(attempt().has_value());
}

TEST_F(GoogleLoginTest, ABrowserThatCannotOpenRecordsNothing) {
  script_start("https://accounts.google.com/o/oauth2/v2/auth", now() + 600);
  // The reply itself is valid, so the missing entry shows that an attempt is recorded only after
  // the browser has opened.
  m_app.opener().fail_with("no browser");
  EXPECT_EQ(invoke("start_google_skyfolio_login").text, "无法打开系统浏览器: no browser");
  EXPECT_FALSE(attempt().has_value());
}

TEST_F(GoogleLoginTest, AStartPrunesExpiredAttempts) {
  ASSERT_TRUE(record_google_attempt(state(), token_of('c'), now() - 1).ok());
  ASSERT_TRUE(record_google_attempt(state(), token_of('d'), now() + 100).ok());
  script_start("https://accounts.google.com/o/oauth2/v2/auth", now() - 200);  // past, but within 300 s
  ASSERT_TRUE(invoke("start_google_skyfolio_login").ok);
  auto attempts = state().attempts.lock();
  EXPECT_EQ((*attempts)->count(token_of('c')), 0u);
  EXPECT_EQ((*attempts)->count(token_of('d')), 1u);
  // Pruning must run before the new attempt is recorded. This one expired 200 seconds ago, so
  // pruning afterwards would remove it along with 'c'.
  EXPECT_EQ((*attempts)->count(token_of('a')), 1u);
}

TEST_F(GoogleLoginTest, PruningRemovesAnAttemptWhoseExpiryIsNow) {
  GoogleLoginMap attempts;
  attempts[token_of('1')] = {GoogleLoginPending{}, 100};
  attempts[token_of('2')] = {GoogleLoginClaimed{token_of('f')}, 101};
  // An expiry equal to the current time counts as expired: 100 goes and 101 stays. Having been
  // claimed does not get an entry removed early.
  prune_google_attempts(attempts, 100);
  EXPECT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts.count(token_of('2')), 1u);
}

TEST_F(GoogleLoginTest, PollAnswersPendingFailedAndComplete) {
  // Recorded directly, with no start request, so the first request the server receives is the
  // claim checked below.
  ASSERT_TRUE(record_google_attempt(state(), token_of('a'), now() + 600).ok());
  script("POST", "/auth/google/desktop/claim", 202, "");
  EXPECT_EQ(poll().text, R"({"status":"pending"})");
  script("POST", "/auth/google/desktop/claim", 400, R"({"code":"oauth_failed"})");
  EXPECT_EQ(poll().text, R"({"status":"failed","code":"oauth_failed"})");
  EXPECT_EQ(received()[0].body, R"({"attemptId":")" + token_of('a') + R"(","pollSecret":")" + token_of('b') + "\"}");

  // The failed reply above did not end the attempt: the same id can still complete.
  script_claim_token(token_of('c'));
  script_account();
  auto answer = poll();
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"status":"complete","account":{"user":{"id":"u","email":"e","displayName":"d","createdAt":"c"},)"
                         R"("usage":{"quota":1,"usedToday":0,"remaining":1,"reset":"r"}}})");
  EXPECT_EQ(load_session_token(session_path()).value().value_or(""), token_of('c'));
  // The entry stays in the map as claimed, which is how the second completion below is turned
  // away.
  EXPECT_TRUE(std::holds_alternative<GoogleLoginClaimed>(attempt()->outcome));

  // A second completion of the same attempt stores nothing more.
  script_claim_token(token_of('d'));
  script_account();
  EXPECT_EQ(poll().text, R"({"status":"failed","code":"cancelled"})");
  EXPECT_EQ(load_session_token(session_path()).value().value_or(""), token_of('c'));
}

TEST_F(GoogleLoginTest, AnAttemptNeverRecordedHereIsCancelled) {
  // The server would grant a token, but with no entry in this app's map the poll must answer
  // cancelled and store nothing.
  script_claim_token(token_of('c'));
  script_account();
  EXPECT_EQ(poll().text, R"({"status":"failed","code":"cancelled"})");
  EXPECT_FALSE(session_exists());
}

TEST_F(GoogleLoginTest, RefusesIdentifiersOfTheWrongForm) {
  // One character short, one too many, and capital letters; each is tried both as the id and as
  // the secret.
  for (const std::string& id : {std::string(63, 'a'), std::string(65, 'a'), token_of('A')}) {
    EXPECT_EQ(invoke("poll_google_skyfolio_login", R"({"attemptId":")" + id + R"(","pollSecret":")" + token_of('b') + "\"}").text,
              "Google 登录请求无效");
    EXPECT_EQ(invoke("poll_google_skyfolio_login", R"({"attemptId":")" + token_of('a') + R"(","pollSecret":")" + id + "\"}").text,
              "Google 登录请求无效");
    EXPECT_EQ(invoke("cancel_google_skyfolio_login", R"({"attemptId":")" + id + "\"}").text, "Google 登录请求无效");
  }
  // The form is checked before anything is sent, so a malformed identifier never reaches the
  // server.
  EXPECT_TRUE(received().empty());
}

TEST_F(GoogleLoginTest, ACancelBeforeTheCompletionStoresNothing) {
  ASSERT_TRUE(record_google_attempt(state(), token_of('a'), now() + 600).ok());
  // The cancel leaves a mark that the later poll finds, so the token it claims is discarded.
  EXPECT_EQ(cancel().text, "null");
  script_claim_token(token_of('c'));
  script_account();
  EXPECT_EQ(poll().text, R"({"status":"failed","code":"cancelled"})");
  EXPECT_FALSE(session_exists());
}

TEST_F(GoogleLoginTest, ACancelDuringTheAccountFetchWins) {
  ASSERT_TRUE(record_google_attempt(state(), token_of('a'), now() + 600).ok());
  script_claim_token(token_of('c'));
  // The cancel lands after the token has been claimed but before it is stored. The poll must
  // therefore look at the attempt again after its fetches, and must not hold the map's lock during
  // them, or the two commands would wait for each other.
  during("GET", "/auth/me", 200, R"({"user":{"id":"u","email":"e","displayName":"d","createdAt":"c"}})",
         [&] { EXPECT_EQ(cancel().text, "null"); });
  script("GET", "/ai/usage", 200, R"({"usage":{"quota":1,"usedToday":0,"remaining":1,"reset":"r"}})");
  EXPECT_EQ(poll().text, R"({"status":"failed","code":"cancelled"})");
  EXPECT_FALSE(session_exists());
}

TEST_F(GoogleLoginTest, ACancelAfterTheCompletionDeletesOnlyItsOwnSession) {
  ASSERT_TRUE(record_google_attempt(state(), token_of('a'), now() + 600).ok());
  script_claim_token(token_of('c'));
  script_account();
  ASSERT_TRUE(poll().ok);
  EXPECT_EQ(cancel().text, "null");
  EXPECT_FALSE(session_exists());
  EXPECT_TRUE(std::holds_alternative<GoogleLoginCancelled>(attempt()->outcome));

  // Recording under the same id replaces the cancelled entry with a pending one, so the attempt
  // can complete again.
  ASSERT_TRUE(record_google_attempt(state(), token_of('a'), now() + 600).ok());
  script_claim_token(token_of('c'));
  script_account();
  ASSERT_TRUE(poll().ok);
  write_session(token_of('e'));  // signed in another way since
  // The stored token is now 'e' while the attempt claimed 'c'. Cancel must compare the two before
  // deleting, or it would sign the user out of the newer session.
  EXPECT_EQ(cancel().text, "null");
  EXPECT_EQ(load_session_token(session_path()).value().value_or(""), token_of('e'));
  // Repeating a cancel is harmless and gives the same answer.
  EXPECT_EQ(cancel().text, "null");
}

TEST_F(GoogleLoginTest, AFailedAccountFetchLeavesTheAttemptPending) {
  ASSERT_TRUE(record_google_attempt(state(), token_of('a'), now() + 600).ok());
  script_claim_token(token_of('c'));
  // The claim has succeeded by this point, but the attempt may be marked claimed only once the
  // account is in hand. It stays pending, so the next poll can retry and complete.
  script("GET", "/auth/me", 503, R"({"error":"维护中"})");
  EXPECT_EQ(poll().text, "维护中");
  EXPECT_TRUE(std::holds_alternative<GoogleLoginPending>(attempt()->outcome));
  script_claim_token(token_of('c'));
  script_account();
  EXPECT_EQ(poll().text.rfind(R"({"status":"complete")", 0), 0u);
}

// No entry exists here, and cancel still succeeds, so a caller need not know whether the attempt
// was ever recorded.
TEST_F(GoogleLoginTest, CancellingAnUnknownAttemptAnswersNull) { EXPECT_EQ(cancel().text, "null"); }

}  // namespace
}  // namespace larkpen::skyfolio
