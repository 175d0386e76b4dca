/*
 * Checks how a hosted AI request is built, sent and turned into an error text. The first two tests
 * call the payload and error-text functions directly, while the fixture tests run the whole path:
 * find the stored session, prepare the payload, post it with the bearer token, then hand back the
 * reply or an error. Replies are scripted before the call, and what was sent is read back from the
 * fixture afterwards. The session file is shared state, since a 401 may delete it.
 */
#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"
#include "skyfolio/hosted_ai.h"
#include "skyfolio/session_store.h"
#include "support/cloud_fixture.h"

namespace larkpen::skyfolio {
namespace {

using testing::token_of;

TEST(HostedPayloadTest, SetsTheTwoHostedMembersAndKeepsTheRest) {
  // The input already holds both members with other values, so this shows that they are
  // overwritten rather than added when missing. The source payload is written out again afterwards
  // to prove that the function works on a copy. Expected texts list members alphabetically, not in
  // input order.
  auto payload = json::parse(R"({"stream":false,"workspaceMode":"web","input":[{"a":{"b":1}}],"model":"m"})").value();
  auto prepared = prepare_hosted_ai_payload(payload, true);
  ASSERT_TRUE(prepared.ok());
  EXPECT_EQ(json::write(*prepared), R"({"input":[{"a":{"b":1}}],"model":"m","stream":true,"workspaceMode":"desktop-local"})");
  EXPECT_EQ(json::write(payload), R"({"input":[{"a":{"b":1}}],"model":"m","stream":false,"workspaceMode":"web"})");
  // One sample of each JSON kind that is not an object. An array is refused as well, even though
  // other requests accept an array form.
  for (const char* other : {"[]", "\"x\"", "1", "true", "null"}) {
    auto refused = prepare_hosted_ai_payload(json::parse(other).value(), false);
    ASSERT_FALSE(refused.ok()) << other;
    EXPECT_EQ(refused.error().message, "AI 请求必须是 JSON 对象");
  }
}

TEST(HostedErrorTextTest, WordsEachStatus) {
  struct Case {
    uint16_t status;
    std::string body;
    std::string text;
  };
  const std::string long_line(2500, 'z');
  // The message comes from the body's own text where there is one, with `error` ahead of
  // `message`, otherwise from a default for the status. A 429 also carries `usage` as it stands,
  // or null: `{"usage":7}` has no text, so the whole body is quoted as the message and 7 is still
  // copied. The last row cuts 2500 characters to 2000.
  for (const auto& c : std::vector<Case>{
           {429, "", R"({"code":"quota_exceeded","message":"今日 AI 额度已用完","usage":null})"},
           {429, R"({"error":"用完了","usage":{"quota":5,"x":[1]}})",
            R"({"code":"quota_exceeded","message":"用完了","usage":{"quota":5,"x":[1]}})"},
           {429, "plain text line", R"({"code":"quota_exceeded","message":"plain text line","usage":null})"},
           {429, R"({"usage":7})", R"({"code":"quota_exceeded","message":"{\"usage\":7}","usage":7})"},
           {401, "", R"({"code":"authentication_expired","message":"登录已过期，请重新登录"})"},
           {401, R"({"error":{"message":"token revoked"},"message":"outer"})",
            R"({"code":"authentication_expired","message":"token revoked"})"},
           {500, "", R"({"code":"hosted_ai_error","message":"Larkpen Cloud 返回 500 Internal Server Error"})"},
           {403, R"({"message":"forbidden"})", R"({"code":"hosted_ai_error","message":"forbidden"})"},
           {502, long_line, R"({"code":"hosted_ai_error","message":")" + std::string(2000, 'z') + "\"}"},
       }) {
    EXPECT_EQ(hosted_ai_error_text(c.status, c.body), c.text) << c.status << " " << c.body;
  }
}

class HostedRouteTest : public testing::CloudTest {};

// The payload is an array, which would be refused too, yet the answer is the sign-in error. That
// pins the order: the session is looked up before the payload is checked.
TEST_F(HostedRouteTest, WithoutASessionNothingIsSent) {
  auto payload = json::parse("[]").value();
  auto response = send_hosted_ai_request(app(), payload, false);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message, R"({"code":"authentication_expired","message":"登录已过期，请重新登录"})");
  EXPECT_TRUE(received().empty());
}

TEST_F(HostedRouteTest, APayloadThatIsNoObjectIsRefusedOnceASessionIsFound) {
  write_session(token_of('a'));
  auto response = send_hosted_ai_request(app(), json::parse("[1]").value(), false);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message, "AI 请求必须是 JSON 对象");
  EXPECT_TRUE(received().empty());
}

TEST_F(HostedRouteTest, PostsThePreparedPayloadWithTheBearerToken) {
  write_session(token_of('a'));
  script("POST", "/ai/responses", 200, R"({"id":"resp"})");
  // The payload asks for `stream: true` but the argument is false. The body sent has `false`, so
  // the argument wins over the caller's member.
  auto response = send_hosted_ai_request(app(), json::parse(R"({"model":"m","stream":true})").value(), false);
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->read_body().value(), R"({"id":"resp"})");
  auto requests = received();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/ai/responses");
  EXPECT_EQ(requests[0].header("authorization").value_or(""), "Bearer " + token_of('a'));
  EXPECT_EQ(requests[0].header("content-type").value_or(""), "application/json");
  EXPECT_FALSE(requests[0].header("x-larkpen-client").has_value());
  EXPECT_EQ(requests[0].body, R"({"model":"m","stream":false,"workspaceMode":"desktop-local"})");
}

TEST_F(HostedRouteTest, A401DeletesTheSessionThatWasUsed) {
  write_session(token_of('a'));
  script("POST", "/ai/responses", 401, R"({"error":{"message":"expired"}})");
  auto response = send_hosted_ai_request(app(), json::parse("{}").value(), true);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message, R"({"code":"authentication_expired","message":"expired"})");
  EXPECT_FALSE(session_exists());
}

// The reply refuses token a, but token b has been stored by the time it arrives. Deleting without
// comparing tokens would sign the user out of the newer session.
TEST_F(HostedRouteTest, A401KeepsASessionStoredMeanwhile) {
  write_session(token_of('a'));
  during("POST", "/ai/responses", 401, "", [&] { ASSERT_TRUE(store_session(session_path(), token_of('b')).ok()); });
  auto response = send_hosted_ai_request(app(), json::parse("{}").value(), true);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(load_session_token(session_path()).value().value_or(""), token_of('b'));
}

TEST_F(HostedRouteTest, OtherStatusesKeepTheSession) {
  write_session(token_of('a'));
  script("POST", "/ai/responses", 403, "");
  auto response = send_hosted_ai_request(app(), json::parse("{}").value(), true);
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message, R"({"code":"hosted_ai_error","message":"Larkpen Cloud 返回 403 Forbidden"})");
  EXPECT_TRUE(session_exists());
}

TEST_F(HostedRouteTest, AFailedReplyOverTheCapKeepsItsFirstCharacters) {
  write_session(token_of('a'));
  // The prefix is 7 characters, so 1993 x's fill the message to 2000. Its multi-byte characters
  // would expose a cut that counts bytes. The 9 MiB body is over the read cap, yet a failed status
  // must still yield its opening text.
  const std::string over_cap = "额度服务故障 " + std::string(9 * 1024 * 1024, 'x');
  const std::string message = "额度服务故障 " + std::string(1993, 'x');
  struct Case {
    int status;
    std::string error;
  } cases[] = {
      {500, R"({"code":"hosted_ai_error","message":")" + message + "\"}"},
      {429, R"({"code":"quota_exceeded","message":")" + message + R"(","usage":null})"},
  };
  // One stored session serves both rounds, because neither 500 nor 429 deletes it.
  for (const auto& c : cases) {
    script("POST", "/ai/responses", c.status, over_cap);
    auto response = send_hosted_ai_request(app(), json::parse("{}").value(), true);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().message, c.error) << c.status;
  }
}

TEST_F(HostedRouteTest, NoReplyIsARequestFailure) {
  write_session(token_of('a'));
  m_server.stop();
  auto response = send_hosted_ai_request(app(), json::parse("{}").value(), true);
  ASSERT_FALSE(response.ok());
  // Just the start is compared, since the rest describes the network failure and can differ
  // between systems.
  EXPECT_EQ(response.error().message.rfind("Larkpen Cloud 请求失败: ", 0), 0u) << response.error().message;
}

}  // namespace
}  // namespace larkpen::skyfolio
