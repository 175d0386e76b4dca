/*
 * Follows sign-in, registration and the verification code request from the command's input to the
 * stored session. A successful sign-in posts the credentials, checks the form of the returned
 * token, fetches the user and then the usage with that token, and stores the session last, so a
 * failure on the way leaves an earlier session alone. The tests break that chain at one step each
 * and count the requests to see where it stopped. The closing tests cover how replies are judged
 * and how an error text is picked from a body.
 */
#include <gtest/gtest.h>

#include "skyfolio/account_service.h"
#include "skyfolio/session_store.h"
#include "support/cloud_fixture.h"

namespace larkpen::skyfolio {
namespace {

using testing::token_of;

const std::string kUser = R"({"user":{"id":"u1","email":"a@b.c","displayName":"Ann","createdAt":"2026-01-01"}})";
const std::string kUsage = R"({"usage":{"quota":10,"usedToday":3,"remaining":7,"reset":"tomorrow"}})";
// The two replies above merged: each envelope's member is placed side by side in one object, which
// is what both sign-in commands answer.
const std::string kSnapshot =
    R"({"user":{"id":"u1","email":"a@b.c","displayName":"Ann","createdAt":"2026-01-01"},)"
    R"("usage":{"quota":10,"usedToday":3,"remaining":7,"reset":"tomorrow"}})";

class SignInTest : public testing::CloudTest {
 protected:
  // Needed wherever the token is accepted, since the user and the usage are both fetched before
  // anything is stored.
  void script_account() {
    script("GET", "/auth/me", 200, kUser);
    script("GET", "/ai/usage", 200, kUsage);
  }
  std::string token_reply(const std::string& token) { return R"({"sessionToken":")" + token + "\"}"; }
};

TEST_F(SignInTest, SignsInFetchesTheAccountAndStoresTheSession) {
  script("POST", "/auth/login", 200, token_reply(token_of('a')));
  script_account();
  auto answer = invoke("login_skyfolio", R"({"input":{"email":" a@b.c\u3000","password":" pw ","remember":true}})");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, kSnapshot);
  EXPECT_EQ(session_text(), R"({"version":1,"token":")" + token_of('a') + "\"}");
  auto requests = received();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/api/auth/login");
  EXPECT_EQ(requests[0].body, R"({"email":"a@b.c","password":" pw "})");
  EXPECT_EQ(requests[0].header("x-larkpen-client").value_or(""), "desktop");
  EXPECT_EQ(requests[0].header("content-type").value_or(""), "application/json");
  EXPECT_FALSE(requests[0].header("authorization").has_value());
  EXPECT_EQ(requests[1].path, "/api/auth/me");
  EXPECT_EQ(requests[2].path, "/api/ai/usage");
  // The client header goes with the login request, and the bearer token with the two that follow.
  for (int i : {1, 2}) {
    EXPECT_EQ(requests[i].header("authorization").value_or(""), "Bearer " + token_of('a'));
    EXPECT_FALSE(requests[i].header("x-larkpen-client").has_value());
  }
}

TEST_F(SignInTest, RegistersWithTrimmedFieldsInDeclarationOrder) {
  script("POST", "/auth/register", 200, token_reply(token_of('b')));
  script_account();
  auto answer = invoke("register_skyfolio",
                       R"({"input":{"verificationCode":"\n123456 ","password":" p w ","email":"  ","displayName":"\u3000Ann Lee\r\n"}})");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(received()[0].body, R"({"displayName":"Ann Lee","email":"","password":" p w ","verificationCode":"123456"})");
  EXPECT_TRUE(session_exists());
}

TEST_F(SignInTest, RefusesInputOfTheWrongShapeBeforeSending) {
  struct Case {
    const char* command;
    const char* arguments;
    const char* reason;
  };
  // Missing fields are reported in declaration order: the second row lacks both a display name and
  // a password, and the display name is named. A wrong type is met during reading, so
  // `{"email":5}` is reported for its type even though other fields are missing. Arrays must have
  // exactly as many elements as the record has fields: 1 is too few and 3 too many for the login's
  // 2.
  for (const auto& c : {
           Case{"login_skyfolio", R"({"input":{"password":"x"}})", "missing field `email`"},
           Case{"register_skyfolio", R"({"input":{"email":"a","verificationCode":"1"}})", "missing field `displayName`"},
           Case{"register_skyfolio", R"({"input":{"email":5}})", "invalid type: integer `5`, expected a string"},
           Case{"login_skyfolio", R"({"input":{"email":"a","password":null}})", "invalid type: null, expected a string"},
           Case{"login_skyfolio", R"({"input":["a"]})", "invalid length 1, expected struct LoginInput with 2 elements"},
           Case{"login_skyfolio", R"({"input":["a","b","c"]})", "invalid length 3, expected fewer elements in array"},
           Case{"login_skyfolio", R"({"input":"a"})", "invalid type: string \"a\", expected struct LoginInput"},
       }) {
    auto answer = invoke(c.command, c.arguments);
    ASSERT_FALSE(answer.ok) << c.arguments;
    EXPECT_EQ(answer.text, std::string("invalid args `input` for command `") + c.command + "`: " + c.reason);
  }
  EXPECT_TRUE(received().empty());
}

TEST_F(SignInTest, TakesTheArrayFormOfTheInput) {
  script("POST", "/auth/login", 200, token_reply(token_of('c')));
  script_account();
  auto answer = invoke("login_skyfolio", R"({"input":["a@b.c","pw"]})");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(received()[0].body, R"({"email":"a@b.c","password":"pw"})");
}

// A 401 here rejects the typed password, not the stored token, so it must not delete the session
// as it does for requests sent with a bearer token.
TEST_F(SignInTest, ARefusalIsTheServicesTextAndKeepsTheEarlierSession) {
  write_session(token_of('e'));
  script("POST", "/auth/login", 401, R"({"error":"邮箱或密码错误"})");
  auto answer = invoke("login_skyfolio", R"({"input":{"email":"a","password":"b"}})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, "邮箱或密码错误");
  EXPECT_EQ(session_text(), R"({"version":1,"token":")" + token_of('e') + "\"}");
}

TEST_F(SignInTest, RefusesATokenOfTheWrongFormWithoutFetchingTheAccount) {
  for (const std::string& token : {token_of('A'), std::string(63, 'a'), std::string(65, 'a')}) {
    // The request count below is per round, so earlier rounds must be cleared. One request means
    // the bad token was caught before it was used to fetch the account.
    m_server.clear_requests();
    script("POST", "/auth/login", 200, token_reply(token));
    auto answer = invoke("login_skyfolio", R"({"input":{"email":"a","password":"b"}})");
    EXPECT_EQ(answer.text, "账号服务返回了无效的会话凭据");
    EXPECT_EQ(received().size(), 1u);
    EXPECT_FALSE(session_exists());
  }
}

// The new token was well formed, but it is stored only once the account has been read. Token e
// therefore stays in the file.
TEST_F(SignInTest, AFailedAccountFetchStoresNothing) {
  write_session(token_of('e'));
  script("POST", "/auth/login", 200, token_reply(token_of('a')));
  script("GET", "/auth/me", 401, R"({"error":"nope"})");
  auto answer = invoke("login_skyfolio", R"({"input":{"email":"a","password":"b"}})");
  EXPECT_EQ(answer.text, "nope");
  EXPECT_EQ(received().size(), 2u);  // no usage request after a failed /auth/me
  EXPECT_EQ(load_session_token(session_path()).value().value_or(""), token_of('e'));
}

TEST_F(SignInTest, AUserWithoutCreatedAtIsAFormatError) {
  script("POST", "/auth/login", 200, token_reply(token_of('a')));
  script("GET", "/auth/me", 200, R"({"user":{"id":"u","email":"e","displayName":"d"}})");
  auto answer = invoke("login_skyfolio", R"({"input":{"email":"a","password":"b"}})");
  EXPECT_EQ(answer.text.rfind("账号服务响应格式无效: missing field `createdAt` at line 1 column", 0), 0u) << answer.text;
  EXPECT_FALSE(session_exists());
}

TEST_F(SignInTest, AStoreFailureIsAnsweredInsteadOfTheAccount) {
  // A non-empty folder under the session file's name makes the final rename fail after every
  // request has succeeded. Answering the account anyway would show a sign-in that is lost on
  // restart.
  std::filesystem::create_directories(session_path() / "blocker");
  script("POST", "/auth/login", 200, token_reply(token_of('a')));
  script_account();
  auto answer = invoke("login_skyfolio", R"({"input":{"email":"a","password":"b"}})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text.rfind("无法更新登录状态: ", 0), 0u) << answer.text;
}

TEST_F(SignInTest, SendsTheCodeRequestAndAnswersTheValuesUnchanged) {
  script("POST", "/auth/email/send-code", 200, R"({"expiresIn":0,"retryAfter":0,"extra":{"a":[1]}})");
  auto answer = invoke("send_skyfolio_verification_code", R"({"email":" a@b.c ","language":" "})");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"expiresIn":0,"retryAfter":0})");
  auto requests = received();
  EXPECT_EQ(requests[0].body, R"({"email":"a@b.c","language":""})");
  EXPECT_FALSE(requests[0].header("x-larkpen-client").has_value());

  // `error` is a number, so it is passed over and `message` is used.
  script("POST", "/auth/email/send-code", 429, R"({"message":"稍后再试","error":7})");
  EXPECT_EQ(invoke("send_skyfolio_verification_code", R"({"email":"a","language":"en"})").text, "稍后再试");
  // Asking for a code involves no session, so the app data folder must not appear.
  EXPECT_FALSE(std::filesystem::exists(app().app_data_dir().value()));
}

TEST_F(SignInTest, JudgesRepliesByTheirStatusAndBody) {
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string text;  // the answer, or the start of the error
  };
  const std::string long_text(3000, 'x');
  // Over the 8 MiB cap: a failure keeps its first 2000 characters, a success stays refused.
  const std::string over_cap = "服务故障 " + std::string(9 * 1024 * 1024, 'x');
  // Success is 200 to 299; at 300 the same body becomes an error text. A trailing newline is
  // accepted, other trailing text is not. An empty `error` is still the text that gets picked, so
  // the 500 row falls back to the status line and not to `m`. An invalid byte becomes the
  // replacement character, EF BF BD. In the capped 503 row, a 5-character prefix and 1995 x's make
  // 2000.
  for (const auto& c : std::vector<Case>{
           {200, "", false, "账号服务响应格式无效: "},
           {200, R"({"expiresIn":1,"retryAfter":2})" "\n", true, R"({"expiresIn":1,"retryAfter":2})"},
           {200, R"({"expiresIn":1,"retryAfter":2}x)", false, "账号服务响应格式无效: "},
           {299, R"({"expiresIn":1,"retryAfter":2})", true, R"({"expiresIn":1,"retryAfter":2})"},
           {300, R"({"expiresIn":1,"retryAfter":2})", false, R"({"expiresIn":1,"retryAfter":2})"},
           {401, "", false, "账号服务返回 401 Unauthorized"},
           {500, R"({"error":"","message":"m"})", false, "账号服务返回 500 Internal Server Error"},
           {599, "", false, "账号服务返回 599 <unknown status code>"},
           {503, long_text, false, std::string(2000, 'x')},
           {503, over_cap, false, "服务故障 " + std::string(1995, 'x')},
           {200, over_cap, false, "读取账号服务响应失败: "},
           {400, R"(["a"])", false, R"(["a"])"},
           {400, "\"text\"", false, "\"text\""},
           {400, "bad \xff byte", false, "bad \xef\xbf\xbd byte"},
       }) {
    script("POST", "/auth/email/send-code", c.status, c.body);
    auto answer = invoke("send_skyfolio_verification_code", R"({"email":"a","language":"en"})");
    EXPECT_EQ(answer.ok, c.ok) << c.status << " " << c.body;
    // An expected error that ends in a space is just the fixed start of a message whose detail
    // varies, so it is compared as a prefix. This relies on failing rows having a non-empty text.
    if (c.ok || c.text.back() != ' ') {
      EXPECT_EQ(answer.text, c.text) << c.status;
    } else {
      EXPECT_EQ(answer.text.rfind(c.text, 0), 0u) << answer.text;
    }
  }
}

TEST_F(SignInTest, AnUnreachableServiceIsAConnectionError) {
  m_server.stop();
  auto answer = invoke("login_skyfolio", R"({"input":{"email":"a","password":"b"}})");
  EXPECT_EQ(answer.text.rfind("无法连接账号服务: ", 0), 0u) << answer.text;
}

// The part that arrives is not valid JSON either, but the broken transfer must be reported first,
// as a read error and not as a format error.
TEST_F(SignInTest, ABodyCutShortIsAReadError) {
  standin::ScriptedReply cut;
  cut.body = R"({"sessionToken":)";
  cut.drop = standin::Drop::MidBody;
  script("POST", "/auth/login", cut);
  auto answer = invoke("login_skyfolio", R"({"input":{"email":"a","password":"b"}})");
  EXPECT_EQ(answer.text.rfind("读取账号服务响应失败: ", 0), 0u) << answer.text;
}

TEST(ServiceErrorMessageTest, TakesTheFirstTextThatApplies) {
  struct Case {
    std::string body;
    std::string text;
  };
  // A string `error` comes first, then `error.message`, then `message`, then the body itself. An
  // empty `error` is taken as it is and does not fall through to the body. Whatever is picked is
  // cut to 2000 characters.
  for (const auto& c : std::vector<Case>{
           {R"({"error":"e","message":"m"})", "e"},
           {R"({"error":{"message":"inner"},"message":"outer"})", "inner"},
           {R"({"error":5,"message":"m"})", "m"},
           {R"({"error":{"code":1}})", R"({"error":{"code":1}})"},
           {R"({"error":""})", ""},
           {"", ""},
           {"plain", "plain"},
           {std::string(2001, 'y'), std::string(2000, 'y')},
           {std::string(2001, 'y') + "", std::string(2000, 'y')},
       }) {
    EXPECT_EQ(service_error_message(c.body), c.text) << c.body;
  }
  // Characters, not bytes, are counted.
  std::string wide;
  // This character takes 3 bytes in UTF-8, so 2001 of them cut to 2000 leave 6000 bytes. A cut by
  // bytes would leave 2000 and split a character.
  for (int i = 0; i < 2001; ++i) wide += "字";
  EXPECT_EQ(service_error_message(wide).size(), 2000u * 3);
}

}  // namespace
}  // namespace larkpen::skyfolio
