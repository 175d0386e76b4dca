// AI requests of the "larkpen" provider through the stand-in cloud: the
// events of a hosted stream, the error texts the page recognises, and cancel.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ai/ai_commands.h"
#include "ai/ai_service.h"
#include "ai/registry.h"
#include "assembly/cloud_route.h"
#include "json/reader.h"
#include "support/cloud_fixture.h"

namespace larkpen::ai {
namespace {

using namespace std::chrono_literals;
using testing::token_of;

// Runs hosted AI requests against a scripted cloud server and checks both ends: what the server
// received and what the page would see. A test usually writes a session, scripts a reply for
// "/ai/responses" and calls the stream helper, which blocks until the stream ends. Events arrive
// as channel messages, while a failure comes back as the returned text. The session file is part
// of the outcome, since a 401 reply removes it.
class HostedStreamTest : public testing::CloudTest {
 protected:
  // The base URL is deliberately no URL: the hosted route must work without parsing it. The
  // default payload carries "stream":false and a foreign workspaceMode so that a test can see both
  // being overwritten.
  AiRequest hosted(const std::string& payload = R"({"model":"m","input":"q","stream":false,"workspaceMode":"x"})") {
    return AiRequest{"larkpen", "not a url at all", json::parse(payload).value()};
  }

  // Answers "null" for success, as the command does, and otherwise the bare error message, so one
  // string comparison covers both outcomes.
  std::string stream(const AiRequest& request, const std::string& id = "h") {
    auto outcome = AiService(cloud_hosted_route())
                       .stream(app(), app().ai_request_state(), id, request, channel_events(Channel(app(), 4)));
    return outcome.ok() ? "null" : outcome.error().message;
  }

  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& [channel, text] : m_app.channel_messages()) out.push_back(text);
    return out;
  }

  // With a delay the reply pauses between chunks, which lets a test act while a response is only
  // half delivered.
  static standin::ScriptedReply events(std::vector<std::string> chunks, int status = 200, int delay_ms = 0) {
    standin::ScriptedReply reply;
    reply.status = status;
    reply.content_type = "text/event-stream";
    reply.chunks = std::move(chunks);
    reply.chunk_delay_ms = delay_ms;
    return reply;
  }
};

const std::string kStarted = R"({"type":"started"})";

TEST_F(HostedStreamTest, StreamsThroughTheCloudWithTheSession) {
  write_session(token_of('a'));
  script("POST", "/ai/responses",
         events({"data: {\"type\":\"response.output_text.delta\",\"delta\":\"云\"}\n\n",
                 "data: {\"type\":\"response.completed\",\"response\":{\"id\":\"c\"}}\n\n"}));
  EXPECT_EQ(stream(hosted()), "null");
  EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, R"({"type":"delta","text":"云"})",
                                                  R"({"type":"completed","response":{"id":"c"}})"}));
  auto got = received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/api/ai/responses");
  EXPECT_EQ(got[0].header("authorization"), "Bearer " + token_of('a'));
  // Keys come out in alphabetical order, "stream" is forced to true for a stream, and
  // workspaceMode is replaced whatever the caller sent.
  EXPECT_EQ(got[0].body, R"({"input":"q","model":"m","stream":true,"workspaceMode":"desktop-local"})");
  // The client header that sign-in requests carry is not sent on this route.
  EXPECT_FALSE(got[0].header("x-larkpen-client").has_value());
}

TEST_F(HostedStreamTest, ErrorTextsOfTheRoute) {
  struct Case {
    int status;
    std::string body;
    std::string answer;
    bool session_kept;
  };
  // The message is taken from "error" as a string, from "error.message" or from a top-level
  // "message", with a default for each kind of status when the body is empty. Quota errors also
  // carry the usage, or null when there is none. Only the 401 rows lose the session.
  const std::vector<Case> cases = {
      {429, R"({"error":"今天用完了","usage":{"quota":5,"remaining":0}})",
       R"({"code":"quota_exceeded","message":"今天用完了","usage":{"quota":5,"remaining":0}})", true},
      {429, "", R"({"code":"quota_exceeded","message":"今日 AI 额度已用完","usage":null})", true},
      {401, R"({"error":{"message":"会话失效"}})", R"({"code":"authentication_expired","message":"会话失效"})", false},
      {401, "", R"({"code":"authentication_expired","message":"登录已过期，请重新登录"})", false},
      {500, "", R"({"code":"hosted_ai_error","message":"Larkpen Cloud 返回 500 Internal Server Error"})", true},
      {403, R"({"message":"forbidden"})", R"({"code":"hosted_ai_error","message":"forbidden"})", true},
  };
  for (const auto& c : cases) {
    // Written again for each row, because a 401 row before it has removed the file.
    write_session(token_of('b'));
    m_server.clear_scripts();
    script("POST", "/ai/responses", c.status, c.body);
    // Messages pile up in the one app shared by all rows, so each row is measured against the
    // count before it.
    size_t before = m_app.channel_messages().size();
    EXPECT_EQ(stream(hosted()), c.answer) << c.status;
    EXPECT_EQ(m_app.channel_messages().size(), before + 1) << "started only";
    EXPECT_EQ(session_exists(), c.session_kept) << c.status;
  }
}

TEST_F(HostedStreamTest, WithoutASessionNothingIsSent) {
  const std::string expired = R"({"code":"authentication_expired","message":"登录已过期，请重新登录"})";
  EXPECT_EQ(stream(hosted()), expired);
  // This payload is no object, yet the session error wins: the session is looked up before the
  // payload is checked.
  EXPECT_EQ(stream(hosted("[1,2]")), expired);
  auto single = AiService(cloud_hosted_route()).request(app(), hosted());
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error().message, expired);
  EXPECT_TRUE(received().empty());
  // Two streams gave one started event each; the single request between them and the end sent no
  // event.
  EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, kStarted}));
}

TEST_F(HostedStreamTest, AfterA401TheNextRequestFindsNoSession) {
  write_session(token_of('c'));
  script("POST", "/ai/responses", 401, "");
  stream(hosted());
  EXPECT_EQ(stream(hosted()), R"({"code":"authentication_expired","message":"登录已过期，请重新登录"})");
  // Only the first call reached the server. The second found the session gone and stopped before
  // sending.
  EXPECT_EQ(received().size(), 1u);
}

TEST_F(HostedStreamTest, PayloadThatIsNoObjectWithASession) {
  write_session(token_of('d'));
  // With a session present the payload check is reached, and it still refuses before anything is
  // sent.
  EXPECT_EQ(stream(hosted("null")), "AI 请求必须是 JSON 对象");
  EXPECT_TRUE(received().empty());
}

TEST_F(HostedStreamTest, CancelDuringA401BodyKeepsTheSession) {
  write_session(token_of('e'));
  // The 401 status arrives with the first piece and the rest of the body 1500 ms later, so the
  // cancel lands while the body is still being read.
  script("POST", "/ai/responses", events({"{\"error\":", "\"late\"}"}, 401, 1500));
  auto answer = std::async(std::launch::async, [this] { return stream(hosted(), "c401"); });
  // Until the stand-in has sent the head and the first piece, and a moment for them to arrive.
  for (int i = 0; i < 2000 && m_server.chunks_sent() == 0; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(cancel_ai_response(app().ai_request_state(), "c401").ok());
  EXPECT_EQ(answer.get(), "AI 请求已停止");
  // The session is dropped only once the 401 has been read to its end, so a cancelled request must
  // leave it alone.
  EXPECT_TRUE(session_exists());
}

TEST_F(HostedStreamTest, SingleHostedRequest) {
  write_session(token_of('f'));
  standin::ScriptedReply reply;
  reply.body = R"({"output_text":"ok","id":"s"})";
  script("POST", "/ai/responses", reply);
  auto answer = invoke("request_ai_response", R"({"request":{"provider":"larkpen","baseUrl":"","payload":{"input":"q"}}})");
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"id":"s","output_text":"ok"})");
  ASSERT_EQ(received().size(), 1u);
  // A single request goes out with "stream":false, where the streaming call sends true.
  EXPECT_EQ(received()[0].body, R"({"input":"q","stream":false,"workspaceMode":"desktop-local"})");
}

TEST_F(HostedStreamTest, TimeLimitOnTheHostedRoute) {
  write_session(token_of('1'));
  // Seconds for the head and the first event on a busy machine; the next comes a minute later.
  script("POST", "/ai/responses", events({"data: {\"type\":\"response.output_text.delta\",\"delta\":\"a\"}\n\n", "x"}, 200, 60000));
  // The 3 s limit is far below the 60 s pause, so the failure comes from the limit and not from
  // the end of the reply.
  auto outcome = AiService(cloud_hosted_route(), 3s)
                     .stream(app(), app().ai_request_state(), "t", hosted(), channel_events(Channel(app(), 4)));
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(outcome.error().message.starts_with("读取 AI 流失败: ")) << outcome.error().message;
}

TEST_F(HostedStreamTest, LocalHostedRouteOfTheStandIn) {
  // A user registered with the stand-in's own accounts gets its local reply.
  auto client = net::HttpClient::create().value();
  // The value() calls expect a readable JSON reply; the registration below depends on what they
  // return.
  auto post = [&](const std::string& path, const std::string& body) {
    auto reply = client.send(net::Request::post(m_server.api_base() + path).json_body(body));
    EXPECT_TRUE(reply.ok());
    return json::parse(reply->read_body().value()).value();
  };
  post("/auth/email/send-code", R"({"email":"a@example.com"})");
  auto code = m_server.last_code("a@example.com");
  ASSERT_TRUE(code.has_value());
  auto registered = post("/auth/register", R"({"displayName":"A","email":"a@example.com","password":"pw123456",)"
                                           R"("verificationCode":")" + *code + "\"}");
  write_session(registered.find("sessionToken")->as_string());
  EXPECT_EQ(stream(hosted(R"({"input":"你好"})")), "null");
  // The reply may come in any number of deltas, so their texts are joined before comparing.
  std::string text;
  for (const auto& message : messages()) {
    auto value = json::parse(message).value();
    if (value.find("type")->as_string() == "delta") text += value.find("text")->as_string();
  }
  EXPECT_EQ(text, "（Larkpen Cloud）你说：你好");
  // A search from position 0 backwards can match only at the start, so this tests the prefix and
  // leaves the response content open.
  EXPECT_EQ(messages().back().rfind(R"({"type":"completed")", 0), 0u);
}

}  // namespace
}  // namespace larkpen::ai
