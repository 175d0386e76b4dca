/*
 * Runs the restore, refresh and logout commands against a scripted service and checks both the
 * answer and what is left of the session file. Each test stores a session if it needs one, scripts
 * the replies, invokes the command by name, then looks at the file and the requests received. The
 * recurring question is which outcomes end a session: a 401 does so for the token that was sent,
 * other failures leave it, and logout removes it whatever the service says.
 */
#include <gtest/gtest.h>

#include <thread>

#include "skyfolio/session_store.h"
#include "support/cloud_fixture.h"

namespace larkpen::skyfolio {
namespace {

using testing::token_of;

const std::string kUser = R"({"user":{"id":"u1","email":"a@b.c","displayName":"Ann","createdAt":"c"}})";
const std::string kUsage = R"({"usage":{"quota":10,"usedToday":3,"remaining":7,"reset":"r"}})";

class SessionCommandsTest : public testing::CloudTest {};

// The same missing session is answered in three ways: restore gives null, refresh gives an error,
// and logout succeeds because there is nothing left to do.
TEST_F(SessionCommandsTest, WithoutASessionNothingIsSent) {
  EXPECT_EQ(invoke("restore_skyfolio_session").text, "null");
  auto usage = invoke("refresh_skyfolio_usage");
  EXPECT_FALSE(usage.ok);
  EXPECT_EQ(usage.text, "请先登录");
  auto logout = invoke("logout_skyfolio", R"({"ignored":1})");
  EXPECT_TRUE(logout.ok);
  EXPECT_EQ(logout.text, "null");
  // An unreadable record counts as no session, and restoring also removes it, so the next start
  // does not meet it again.
  write_session_text("{not valid");
  EXPECT_EQ(invoke("restore_skyfolio_session").text, "null");
  EXPECT_FALSE(session_exists());
  EXPECT_TRUE(received().empty());
}

TEST_F(SessionCommandsTest, RestoresTheAccountOfTheStoredSession) {
  write_session(token_of('a'));
  script("GET", "/auth/me", 200, kUser);
  script("GET", "/ai/usage", 200, kUsage);
  auto answer = invoke("restore_skyfolio_session");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"user":{"id":"u1","email":"a@b.c","displayName":"Ann","createdAt":"c"},)"
                         R"("usage":{"quota":10,"usedToday":3,"remaining":7,"reset":"r"}})");
  EXPECT_TRUE(session_exists());
}

// The first request succeeds and the second is refused. A 401 from either one must end the
// session, and no half-filled account may be returned.
TEST_F(SessionCommandsTest, AnExpiredSessionIsDeletedAndRestoresAsNull) {
  write_session(token_of('a'));
  script("GET", "/auth/me", 200, kUser);
  script("GET", "/ai/usage", 401, "");
  EXPECT_EQ(invoke("restore_skyfolio_session").text, "null");
  EXPECT_FALSE(session_exists());
}

// A failed connection says nothing about the token, so the user must not be signed out for being
// offline. Restore reports an error here rather than null, which would look like being signed out.
TEST_F(SessionCommandsTest, AnUnreachableServiceKeepsTheSession) {
  write_session(token_of('a'));
  m_server.stop();
  auto answer = invoke("restore_skyfolio_session");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text.rfind("无法连接账号服务: ", 0), 0u) << answer.text;
  EXPECT_TRUE(session_exists());
}

TEST_F(SessionCommandsTest, RefreshesTheUsage) {
  write_session(token_of('a'));
  script("GET", "/ai/usage", 200, kUsage);
  auto answer = invoke("refresh_skyfolio_usage");
  ASSERT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"quota":10,"usedToday":3,"remaining":7,"reset":"r"})");
  EXPECT_EQ(received()[0].header("authorization").value_or(""), "Bearer " + token_of('a'));
  EXPECT_FALSE(received()[0].header("x-larkpen-client").has_value());
}

// The 401 answer is JSON with a code, so that a caller can tell an ended session from other
// refusals, which come as plain text.
TEST_F(SessionCommandsTest, AnUnauthorisedRefreshSignsOutWithTheJsonText) {
  write_session(token_of('a'));
  script("GET", "/ai/usage", 401, "");
  auto answer = invoke("refresh_skyfolio_usage");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.text, R"({"code":"authentication_expired","message":"账号服务返回 401 Unauthorized"})");
  EXPECT_FALSE(session_exists());

  // The first half deleted the session, so it has to be stored again or the second refresh would
  // stop before sending.
  write_session(token_of('a'));
  script("GET", "/ai/usage", 401, R"({"error":"会话已撤销"})");
  EXPECT_EQ(invoke("refresh_skyfolio_usage").text, R"({"code":"authentication_expired","message":"会话已撤销"})");
}

TEST_F(SessionCommandsTest, OtherRefusalsOfTheRefreshKeepTheSession) {
  write_session(token_of('a'));
  script("GET", "/ai/usage", 429, R"({"error":"太快了"})");
  EXPECT_EQ(invoke("refresh_skyfolio_usage").text, "太快了");
  script("GET", "/ai/usage", 500, "");
  EXPECT_EQ(invoke("refresh_skyfolio_usage").text, "账号服务返回 500 Internal Server Error");
  EXPECT_TRUE(session_exists());
}

// For both commands token b replaces token a while the request runs. The 401 concerns a, so b must
// survive.
TEST_F(SessionCommandsTest, A401KeepsASessionStoredWhileTheRequestRan) {
  for (const char* command : {"refresh_skyfolio_usage", "restore_skyfolio_session"}) {
    write_session(token_of('a'));
    during("GET", std::string(command) == "refresh_skyfolio_usage" ? "/ai/usage" : "/auth/me", 401, "",
           [&] { ASSERT_TRUE(store_session(session_path(), token_of('b')).ok()); });
    (void)invoke(command);
    EXPECT_EQ(load_session_token(session_path()).value().value_or(""), token_of('b')) << command;
  }
}

// The 500 is ignored, because signing out locally must not depend on the service. The request has
// no body and therefore no content type either.
TEST_F(SessionCommandsTest, SignsOutAtTheServiceAndDeletesTheSession) {
  write_session(token_of('a'));
  script("POST", "/auth/logout", 500, "");
  auto answer = invoke("logout_skyfolio");
  EXPECT_EQ(answer.text, "null");
  EXPECT_FALSE(session_exists());
  auto requests = received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/auth/logout");
  EXPECT_EQ(requests[0].header("authorization").value_or(""), "Bearer " + token_of('a'));
  EXPECT_EQ(requests[0].body, "");
  EXPECT_FALSE(requests[0].header("content-type").has_value());
}

TEST_F(SessionCommandsTest, SignsOutWhenTheServiceIsUnreachable) {
  write_session(token_of('a'));
  m_server.stop();
  EXPECT_EQ(invoke("logout_skyfolio").text, "null");
  EXPECT_FALSE(session_exists());
}

// Unlike after a 401, the deletion that follows the logout request does not compare tokens: b,
// stored during the request, goes too. The user asked to be signed out, so no session may remain.
TEST_F(SessionCommandsTest, TheSecondDeletionRemovesASessionStoredMeanwhile) {
  write_session(token_of('a'));
  during("POST", "/auth/logout", 200, "{}", [&] { ASSERT_TRUE(store_session(session_path(), token_of('b')).ok()); });
  EXPECT_EQ(invoke("logout_skyfolio").text, "null");
  EXPECT_FALSE(session_exists());
}

}  // namespace
}  // namespace larkpen::skyfolio
