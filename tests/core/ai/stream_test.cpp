// Streamed and single AI requests to a scripted Responses-style endpoint on
// loopback: event order and texts for each stream shape, cancel, time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "ai/ai_commands.h"
#include "ai/ai_service.h"
#include "ai/registry.h"
#include "assembly/cloud_route.h"
#include "json/reader.h"
#include "json/writer.h"
#include "standin.h"
#include "support/call.h"
#include "support/test_app.h"

namespace larkpen::ai {
namespace {

using namespace std::chrono_literals;

// Runs AiService against a scripted HTTP server and compares the channel messages, the outcome
// text and the requests the server received. The usual path is to script a reply, run the stream
// on this thread or a second one, then read the messages the test app collected. Cancel tests
// first wait for messages or for the request to arrive, so the cancel lands at a known stage.
// Streams are registered under a request id in the app's state, and several tests check that the
// entry is gone afterwards. Later tests go through the command table or use the single, unstreamed
// request.
std::string sse(const std::string& json) { return "data: " + json + "\n\n"; }
// The text is pasted into the JSON without escaping, so it must not contain quotes, backslashes or
// control characters.
std::string delta(const std::string& text) {
  return sse(R"({"type":"response.output_text.delta","delta":")" + text + R"("})");
}

class AiStreamTest : public ::testing::Test {
 protected:
  // Each test starts with a running server and a stored key for the custom provider. Without the
  // key a stream would end at the key check, before any request is sent.
  void SetUp() override {
    ASSERT_GT(m_server.start(), 0);
    // A test that needs another key puts it under this same triple, which replaces the value
    // stored here.
    m_test.credentials().put({"com.larkpen.desktop.ai", "custom.com.larkpen.desktop.ai", "custom"}, "sk-test");
  }

  App& app() { return m_test.app(); }

  // The payload has no "stream" member, as the service sets that itself. It must be valid JSON,
  // because the parse result is taken without a check.
  AiRequest request(const std::string& payload = R"({"model":"m","input":"hi"})") {
    return AiRequest{"custom", m_server.origin() + "/v1", json::parse(payload).value()};
  }

  // The path is what the service makes of the base URL ending in /v1. When nothing is scripted
  // here, the server answers with its own local model, which the echo test relies on.
  void script(standin::ScriptedReply reply) { m_server.script("POST", "/v1/responses", std::move(reply)); }

  // The delay lies between pieces, so the first one arrives at once. A long delay therefore holds
  // a stream open after a known number of messages.
  static standin::ScriptedReply chunks(std::vector<std::string> pieces, int delay_ms = 0) {
    standin::ScriptedReply reply;
    reply.content_type = "text/event-stream";
    reply.chunks = std::move(pieces);
    reply.chunk_delay_ms = delay_ms;
    return reply;
  }

  // Runs the stream and answers its outcome text ("null" for success).
  std::string run(const AiService& service = AiService(cloud_hosted_route()), const std::string& id = "req") {
    // Channel 7 is arbitrary here, since messages() compares texts only. The call returns when the
    // stream has ended, so the messages can be read straight after it.
    auto outcome = service.stream(app(), app().ai_request_state(), id, request(), channel_events(Channel(app(), 7)));
    return outcome.ok() ? "null" : outcome.error().message;
  }

  // The id is captured by value because the task outlives this call. The fixture is captured by
  // pointer, so callers keep the future and get its answer before the test ends.
  std::future<std::string> run_async(std::string id = "req") {
    return std::async(std::launch::async, [this, id] { return run(AiService(cloud_hosted_route()), id); });
  }

  // Drops the channel numbers and keeps the texts in the order they were sent.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& [channel, text] : m_test.channel_messages()) out.push_back(text);
    return out;
  }

  // Waits (with a generous bound, not as an assertion of speed) for n messages.
  void wait_for_messages(size_t n) {
    // 2000 rounds of 5 ms give a bound of about 10 seconds, and the loop ends as soon as the n-th
    // message is there.
    for (int i = 0; i < 2000 && messages().size() < n; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GE(messages().size(), n);
  }

  // Members are destroyed in reverse order, so the app goes first while the server it talks to
  // still exists.
  standin::Server m_server;
  testing::TestApp m_test;
};

const std::string kStarted = R"({"type":"started"})";

TEST_F(AiStreamTest, EventsInOrderAndTheSentRequest) {
  // Seven pieces give five messages after the started one: response.created and [DONE] produce
  // nothing. Both kinds of reasoning delta become "thinking".
  script(chunks({sse(R"({"type":"response.created","response":{}})"), delta("Hel"), delta("lo"),
                 sse(R"({"type":"response.reasoning_text.delta","delta":"r"})"),
                 sse(R"({"type":"response.reasoning_summary_text.delta","delta":"s"})"),
                 sse(R"({"type":"response.completed","response":{"z":1,"id":"resp"}})"), "data: [DONE]\n\n"}));
  EXPECT_EQ(run(), "null");
  EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, R"({"type":"delta","text":"Hel"})",
                                                  R"({"type":"delta","text":"lo"})",
                                                  R"({"type":"thinking","text":"r"})",
                                                  R"({"type":"thinking","text":"s"})",
                                                  R"({"type":"completed","response":{"id":"resp","z":1}})"}));
  auto received = m_server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].header("authorization"), "Bearer sk-test");
  EXPECT_EQ(received[0].header("content-type"), "application/json");
  // The payload was given with "model" first. The sent body has its keys sorted and "stream":true
  // added.
  EXPECT_EQ(received[0].body, R"({"input":"hi","model":"m","stream":true})");
  // The stream is gone from the registry.
  EXPECT_TRUE(app().ai_request_state().requests.lock().value()->empty());
}

TEST_F(AiStreamTest, StreamShapes) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> events;  // after started
    std::string answer;
  };
  // Text left over at the end of the stream is tried as one JSON reply, and becomes a completed
  // message only if none was sent before. A leftover "data: ..." line is not JSON, so it is
  // dropped and the outcome is still success. An error event is sent on and also becomes the
  // outcome, and nothing after it in the block or in later pieces is handled.
  const std::vector<Case> cases = {
      {"plain JSON reply", {R"({"id":"r","output":[{"b":1,"a":2}]})", "\n"},
       {R"({"type":"completed","response":{"id":"r","output":[{"a":2,"b":1}]}})"}, "null"},
      {"completed seen suppresses the end message",
       {sse(R"({"type":"response.completed","response":null})"), R"({"late":"json"})"},
       {R"({"type":"completed","response":null})"}, "null"},
      {"several completed are each sent",
       {sse(R"({"type":"response.completed","response":1})") + sse(R"({"type":"response.completed","response":2})")},
       {R"({"type":"completed","response":1})", R"({"type":"completed","response":2})"}, "null"},
      {"last event without blank line is not handled", {delta("a"), "data: {\"type\":\"response.output_text.delta\",\"delta\":\"b\"}"},
       {R"({"type":"delta","text":"a"})"}, "null"},
      {"CR LF separated events give nothing", {"data: {\"type\":\"response.output_text.delta\",\"delta\":\"a\"}\r\n\r\n"},
       {}, "null"},
      {"empty body", {}, {}, "null"},
      {"error event mid-block stops the stream",
       {"data: {\"type\":\"response.output_text.delta\",\"delta\":\"a\"}\ndata: {\"type\":\"error\",\"error\":\"模型过载\"}\n"
        "data: {\"type\":\"response.output_text.delta\",\"delta\":\"b\"}\n\n",
        delta("c")},
       {R"({"type":"delta","text":"a"})", R"({"type":"error","message":"模型过载"})"}, "模型过载"},
      {"unparseable data line does not stop the block",
       {"data: {broken\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\"ok\"}\n\n"},
       {R"({"type":"delta","text":"ok"})"}, "null"},
      {"UTF-8 split inside characters",
       {"data: {\"type\":\"response.output_text.delta\",\"delta\":\"\xE4", "\xBD\xA0\xC3", "\xA9\"}\n", "\n"},
       {"{\"type\":\"delta\",\"text\":\"\xE4\xBD\xA0\xC3\xA9\"}"}, "null"},
  };
  for (const auto& c : cases) {
    // The app is new for each row so that its message list starts empty. The server is shared, so
    // its scripts are cleared instead.
    testing::TestApp fresh;
    fresh.credentials().put({"com.larkpen.desktop.ai", "custom.com.larkpen.desktop.ai", "custom"}, "k");
    m_server.clear_scripts();
    auto reply = chunks(c.chunks);
    if (c.chunks.empty()) reply.body = "";
    script(reply);
    auto outcome = AiService(cloud_hosted_route())
                       .stream(fresh.app(), fresh.app().ai_request_state(), "id", request(),
                               channel_events(Channel(fresh.app(), 1)));
    EXPECT_EQ(outcome.ok() ? "null" : outcome.error().message, c.answer) << c.name;
    // Each row opens with the started message, so the table lists only what follows it.
    std::vector<std::string> expected{kStarted};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    std::vector<std::string> got;
    for (const auto& [channel, text] : fresh.channel_messages()) got.push_back(text);
    EXPECT_EQ(got, expected) << c.name;
  }
}

TEST_F(AiStreamTest, FailedStatusShowsTheFirst2000Characters) {
  standin::ScriptedReply reply;
  reply.status = 500;
  reply.content_type = "text/plain";
  std::string body;
  // é takes two bytes and x one, so the cut must count characters: the first 2000 are 3000 bytes
  // long. A cut at 2000 bytes would keep only about 1333 characters.
  for (int i = 0; i < 5000; ++i) body += (i % 2 == 0) ? "é" : "x";
  reply.body = body;
  script(reply);
  std::string answer = run();
  std::string expected_body;
  for (int i = 0; i < 2000; ++i) expected_body += (i % 2 == 0) ? "é" : "x";
  EXPECT_EQ(answer, "AI 服务返回 500 Internal Server Error: " + expected_body);
  // A failed status is reported through the outcome alone; no error message goes to the channel.
  EXPECT_EQ(messages(), std::vector<std::string>{kStarted});
}

TEST_F(AiStreamTest, UnknownStatusPhrase) {
  standin::ScriptedReply reply;
  // 599 has no registered reason phrase, so a placeholder takes its place. With no body, the text
  // ends right after the colon and blank.
  reply.status = 599;
  reply.body = "";
  script(reply);
  EXPECT_EQ(run(), "AI 服务返回 599 <unknown status code>: ");
}

TEST_F(AiStreamTest, RefusalsBeforeAnythingIsSent) {
  struct Case {
    std::string provider;
    std::string base_url;
    std::string payload;
    bool key;
    std::string answer;
    bool started;
  };
  const std::string origin = m_server.origin();
  // The rows fix the order of the checks. An unknown provider is refused before the started
  // message, the others after it. The second row has both a missing key and a plain HTTP address
  // on another host, and the missing key is what gets reported.
  const std::vector<Case> cases = {
      {"OpenAI", origin, "{}", true, "不支持的 AI Provider", false},
      {"custom", "http://example.com/v1", "{}", false, "尚未保存 API Key", true},
      {"custom", origin, "[1]", true, "AI 请求必须是 JSON 对象", true},
      {"custom", origin, "null", true, "AI 请求必须是 JSON 对象", true},
      {"custom", "http://example.com/v1", "{}", true, "AI Endpoint 必须使用 HTTPS；仅本机地址允许 HTTP", true},
      {"custom", "https://x.example/v1?q", "{}", true, "AI Endpoint 不能包含凭据、查询参数或片段", true},
  };
  for (const auto& c : cases) {
    testing::TestApp fresh;
    if (c.key) fresh.credentials().put({"com.larkpen.desktop.ai", "custom.com.larkpen.desktop.ai", "custom"}, "k");
    AiRequest r{c.provider, c.base_url, json::parse(c.payload).value()};
    auto outcome =
        AiService(cloud_hosted_route())
            .stream(fresh.app(), fresh.app().ai_request_state(), "id", r, channel_events(Channel(fresh.app(), 1)));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, c.answer);
    EXPECT_EQ(fresh.channel_messages().size(), c.started ? 1u : 0u) << c.answer;
  }
  // Some rows use the server's own address, so an empty request list shows that the refusal came
  // before sending.
  EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(AiStreamTest, StoredKeyWithALineBreakNeverReachesAHeader) {
  // Replaces the key from SetUp. A line break would end the Authorization header and begin
  // another, so the key is refused before a request is made.
  m_test.credentials().put({"com.larkpen.desktop.ai", "custom.com.larkpen.desktop.ai", "custom"}, "k\r\nX-Evil: 1");
  EXPECT_EQ(run(), "API Key 不能包含换行符或其他控制字符");
  EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(AiStreamTest, EmptyStoredKeyIsSentAsItStands) {
  m_test.credentials().put({"com.larkpen.desktop.ai", "custom.com.larkpen.desktop.ai", "custom"}, "");
  script(chunks({delta("x")}));
  EXPECT_EQ(run(), "null");
  ASSERT_EQ(m_server.requests().size(), 1u);
  auto auth = m_server.requests()[0].header("authorization");
  // Blanks at the end of a header value may be stripped on the way, so both forms are accepted.
  EXPECT_TRUE(auth == "Bearer" || auth == "Bearer ") << auth.value_or("none");
}

TEST_F(AiStreamTest, RedirectsAreNotFollowed) {
  standin::ScriptedReply reply;
  reply.status = 307;
  // The target is on the same server, so a followed redirect would show up as a second request.
  // The 307 is instead reported like any other failed status, with its body.
  reply.headers = {{"Location", m_server.origin() + "/elsewhere"}};
  reply.body = "moved";
  script(reply);
  EXPECT_EQ(run(), "AI 服务返回 307 Temporary Redirect: moved");
  EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(AiStreamTest, LoopbackEndpointNeverGoesThroughAProxy) {
  // Nothing listens on port 9 of this machine: a request sent to the proxy would fail.
  for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) setenv(name, "http://127.0.0.1:9", 1);
  script(chunks({delta("direct")}));
  std::string answer = run();
  // The variables are removed before the checks, so a failure cannot leave them set for later
  // tests in this process.
  for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) unsetenv(name);
  EXPECT_EQ(answer, "null");
  EXPECT_EQ(messages().size(), 2u);
}

TEST_F(AiStreamTest, CancelBeforeTheFirstByte) {
  standin::ScriptedReply reply = chunks({delta("late")});
  // The server holds back the whole reply for 1.5 seconds, which leaves time to cancel while the
  // service is still waiting for the head.
  reply.delay_ms = 1500;
  script(reply);
  auto answer = run_async();
  wait_for_messages(1);
  // The request is on its way: wait until the stand-in has it, then cancel.
  for (int i = 0; i < 2000 && m_server.requests().empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(cancel_ai_response(app().ai_request_state(), "req").ok());
  EXPECT_EQ(answer.get(), "AI 请求已停止");
  // The started message was sent before the request, so it is there even though no reply came.
  EXPECT_EQ(messages(), std::vector<std::string>{kStarted});
  EXPECT_TRUE(app().ai_request_state().requests.lock().value()->empty());
}

TEST_F(AiStreamTest, CancelMidStream) {
  // "b" comes a minute after "a": the cancel comes first however slowly the test runs.
  script(chunks({delta("a"), delta("b"), delta("c")}, 60000));
  auto answer = run_async();
  // The two messages are the started one and "a", so the service is now waiting for the next
  // piece.
  wait_for_messages(2);
  ASSERT_TRUE(cancel_ai_response(app().ai_request_state(), "req").ok());
  EXPECT_EQ(answer.get(), "AI 请求已停止");
  EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, R"({"type":"delta","text":"a"})"}));
}

TEST_F(AiStreamTest, CancelDuringAFailedStatusBody) {
  // The second piece comes 1.5 seconds after the first, so the cancel below falls between the two.
  standin::ScriptedReply reply = chunks({"first part of the error", " rest"}, 1500);
  reply.status = 503;
  script(reply);
  auto answer = run_async();
  wait_for_messages(1);
  // Until the stand-in has sent the head and the first piece, and a moment for them to arrive.
  for (int i = 0; i < 2000 && m_server.chunks_sent() == 0; ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(cancel_ai_response(app().ai_request_state(), "req").ok());
  // The body read is not raced against the cancel: the answer is the reply's.
  EXPECT_EQ(answer.get(), "AI 服务返回 503 Service Unavailable: first part of the error rest");
}

TEST_F(AiStreamTest, CancelBeforeRegistrationChangesNothing) {
  // No stream is registered under "req" yet. The cancel succeeds all the same and leaves no mark,
  // so the later run with the same id is not stopped.
  ASSERT_TRUE(cancel_ai_response(app().ai_request_state(), "req").ok());
  script(chunks({delta("a")}));
  EXPECT_EQ(run(), "null");
}

// The service knows the hosted provider only through its route, and hands
// events to whatever callback it is given.
class RecordingRoute final : public HostedRoute {
 public:
  Result<net::Response> send(App&, const json::Value& payload, bool stream, const net::AbortHandle*,
                             std::chrono::milliseconds timeout) const override {
    // Payload, mode and time-out in milliseconds are joined into one text, so a single comparison
    // covers the arguments of a call.
    sent.push_back(json::write(payload) + (stream ? " stream " : " single ") + std::to_string(timeout.count()));
    // An error is returned each time, so the service never gets a response to read and must pass
    // this text on unchanged.
    return make_error(R"({"code":"hosted_ai_error","message":"route"})");
  }
  // Mutable because send is const in the interface but has to record its calls.
  mutable std::vector<std::string> sent;
};

TEST_F(AiStreamTest, TheHostedProviderGoesThroughTheServicesRoute) {
  RecordingRoute route;
  std::vector<AiStreamEvent::Kind> events;
  // "ignored" is not a URL. The call still reaches the route, so the base URL plays no part for
  // this provider.
  AiRequest hosted{"larkpen", "ignored", json::parse(R"({"input":"q"})").value()};
  auto outcome = AiService(route, 5s).stream(app(), app().ai_request_state(), "h", hosted,
                                             [&](const AiStreamEvent& event) -> Result<void> {
                                               events.push_back(event.kind);
                                               return {};
                                             });
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, R"({"code":"hosted_ai_error","message":"route"})");
  EXPECT_EQ(events, std::vector<AiStreamEvent::Kind>{AiStreamEvent::Kind::Started});
  EXPECT_TRUE(m_test.channel_messages().empty()) << "the service itself sends nothing to a channel";
  EXPECT_FALSE(AiService(route, 5s).request(app(), hosted).ok());
  // 5s arrives as 5000 ms in both calls. The payload has no "stream" member here: the route is
  // told the mode by a separate argument, unlike the custom endpoint, where the member is added to
  // the body.
  EXPECT_EQ(route.sent, (std::vector<std::string>{R"({"input":"q"} stream 5000)", R"({"input":"q"} single 5000)"}));
  EXPECT_TRUE(m_server.requests().empty());
}

// The time limits here leave the stand-in seconds to answer on a busy
// machine; the pause they cut short lasts a minute, and the stand-in's stop
// ends it.
TEST_F(AiStreamTest, TimeLimitCoversTheBody) {
  // "a" arrives at once and "b" a minute later, so the 3 second limit runs out while the body is
  // being read.
  script(chunks({delta("a"), delta("b")}, 60000));
  std::string answer = run(AiService(cloud_hosted_route(), 3s));
  // Only the prefix is compared, as the rest of the text comes from the transport.
  EXPECT_TRUE(answer.starts_with("读取 AI 流失败: ")) << answer;
  EXPECT_EQ(messages(), (std::vector<std::string>{kStarted, R"({"type":"delta","text":"a"})"}));
}

TEST_F(AiStreamTest, TimeLimitBeforeTheReplyHead) {
  standin::ScriptedReply reply = chunks({delta("a")});
  // 1.5 seconds without a head against a limit of 300 ms: the request itself fails, so the prefix
  // differs from that of a failure while reading the body.
  reply.delay_ms = 1500;
  script(reply);
  std::string answer = run(AiService(cloud_hosted_route(), 300ms));
  EXPECT_TRUE(answer.starts_with("AI 请求失败: ")) << answer;
}

TEST_F(AiStreamTest, DroppedConnectionMidBodyIsAReadFailure) {
  standin::ScriptedReply reply = chunks({delta("a")});
  // The connection breaks after the head, so this counts as a failed read and not as a failed
  // request.
  reply.drop = standin::Drop::MidBody;
  script(reply);
  std::string answer = run();
  EXPECT_TRUE(answer.starts_with("读取 AI 流失败: ")) << answer;
}

TEST_F(AiStreamTest, FailedChannelSend) {
  testing::TestApp closed;
  closed.credentials().put({"com.larkpen.desktop.ai", "custom.com.larkpen.desktop.ai", "custom"}, "k");
  // Without a sink the very first send, the started message, fails. The stream ends there: no
  // request goes out, and the registry entry is removed on this path too.
  closed.app().set_channel_sink(nullptr);
  auto outcome = AiService(cloud_hosted_route())
                     .stream(closed.app(), closed.app().ai_request_state(), "id", request(),
                             channel_events(Channel(closed.app(), 1)));
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(outcome.error().message.starts_with("发送 AI 流事件失败: ")) << outcome.error().message;
  EXPECT_TRUE(m_server.requests().empty());
  EXPECT_TRUE(closed.app().ai_request_state().requests.lock().value()->empty());
}

TEST_F(AiStreamTest, ThroughTheCommandTable) {
  script(chunks({delta("x")}));
  // The number after "__CHANNEL__:" is the channel the messages go to, which the check on got[0]
  // confirms with 3.
  std::string args = R"({"requestId":"c1","request":{"provider":"custom","baseUrl":")" + m_server.origin() +
                     R"(/v1","payload":{"input":"q"}},"onEvent":"__CHANNEL__:3"})";
  auto answer = testing::call(app(), "stream_ai_response", args);
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, "null");
  auto got = m_test.channel_messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<uint32_t, std::string>{3, kStarted}));
}

TEST_F(AiStreamTest, CancelCommandStopsAStreamOfTheLocalEndpoint) {
  // The stand-in's own model endpoint, slowed down so the cancel lands mid-stream.
  standin::ScriptedReply reply = chunks({delta("one"), delta("two"), delta("three")}, 1000);
  script(reply);
  std::string args = R"({"requestId":"live","request":{"provider":"custom","baseUrl":")" + m_server.origin() +
                     R"(/v1","payload":{"input":"q"}},"onEvent":"__CHANNEL__:9"})";
  // The lambda borrows args, so args must stay alive until get() below has returned.
  auto answer = std::async(std::launch::async, [&] { return testing::call(app(), "stream_ai_response", args); });
  wait_for_messages(2);
  auto cancelled = testing::call(app(), "cancel_ai_response", R"({"requestId":"live"})");
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "null");
  auto stopped = answer.get();
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.text, "AI 请求已停止");
}

TEST_F(AiStreamTest, LocalModelEndpointStreamsAnEcho) {
  // Nothing is scripted, so the server's own model endpoint answers.
  auto outcome = AiService(cloud_hosted_route())
                     .stream(app(), app().ai_request_state(), "echo",
                             AiRequest{"custom", m_server.origin() + "/v1",
                                       json::parse(R"({"input":[{"role":"user","content":"你好"}]})").value()},
                             channel_events(Channel(app(), 2)));
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  auto got = messages();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front(), kStarted);
  std::string text;
  // Skips the started message at the front and the completed one at the back. Writing i + 1 < size
  // avoids a subtraction that could wrap, and at least three messages leave one delta or more to
  // join.
  for (size_t i = 1; i + 1 < got.size(); ++i) {
    auto value = json::parse(got[i]).value();
    EXPECT_EQ(value.find("type")->as_string(), "delta");
    text += value.find("text")->as_string();
  }
  EXPECT_EQ(text, "（本地模型）你说：你好");
  auto last = json::parse(got.back()).value();
  EXPECT_EQ(last.find("type")->as_string(), "completed");
  // The completed response repeats the full text, so it must equal the joined deltas.
  EXPECT_EQ(last.find("response")->find("output_text")->as_string(), text);
}

TEST_F(AiStreamTest, ArgumentErrorsSendNothing) {
  struct Case {
    std::string args;
    std::string answer;
  };
  // A request may be an object or an array of exactly three elements: provider, base URL, payload.
  // Two elements and four give different messages. Each row fails while the arguments are read, so
  // not even a started message is sent.
  const std::vector<Case> cases = {
      {R"({"request":{"provider":"custom","baseUrl":"","payload":{}},"onEvent":"__CHANNEL__:1"})",
       "invalid args `requestId` for command `stream_ai_response`: command stream_ai_response missing required key requestId"},
      {R"({"requestId":"r","request":{"baseUrl":"","payload":{}},"onEvent":"__CHANNEL__:1"})",
       "invalid args `request` for command `stream_ai_response`: missing field `provider`"},
      {R"({"requestId":"r","request":{"provider":null,"baseUrl":"","payload":{}},"onEvent":"__CHANNEL__:1"})",
       "invalid args `request` for command `stream_ai_response`: invalid type: null, expected a string"},
      {R"({"requestId":"r","request":["custom",""],"onEvent":"__CHANNEL__:1"})",
       "invalid args `request` for command `stream_ai_response`: invalid length 2, expected struct AiRequest with 3 elements"},
      {R"({"requestId":"r","request":["custom","",{},1],"onEvent":"__CHANNEL__:1"})",
       "invalid args `request` for command `stream_ai_response`: invalid length 4, expected fewer elements in array"},
      {R"({"requestId":"r","request":"x","onEvent":"__CHANNEL__:1"})",
       "invalid args `request` for command `stream_ai_response`: invalid type: string \"x\", expected struct AiRequest"},
  };
  for (const auto& c : cases) {
    auto answer = testing::call(app(), "stream_ai_response", c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.answer);
  }
  EXPECT_TRUE(m_test.channel_messages().empty());
}

TEST_F(AiStreamTest, SingleRequestAnswersTheJson) {
  standin::ScriptedReply reply;
  // Blanks after the JSON value are allowed, and the answer is written anew with sorted keys, so
  // "id" comes before "output".
  reply.body = R"({"output":[],"id":"r1"}  )";
  script(reply);
  // Uses the array form of the request. The slash at the end of the base URL still leads to
  // /v1/responses, and the payload's "stream":true is overwritten with false.
  auto answer = testing::call(app(), "request_ai_response",
                              R"({"request":["custom",")" + m_server.origin() + R"(/v1/",{"stream":true,"input":"q"}]})");
  EXPECT_TRUE(answer.ok) << answer.text;
  EXPECT_EQ(answer.text, R"({"id":"r1","output":[]})");
  ASSERT_EQ(m_server.requests().size(), 1u);
  EXPECT_EQ(m_server.requests()[0].body, R"({"input":"q","stream":false})");
}

TEST_F(AiStreamTest, SingleRequestFailures) {
  struct Case {
    int status;
    std::string body;
    std::string prefix;
  };
  // A single request expects the whole body to be one JSON value, so an event-stream body with
  // status 200 fails like an empty one. Failed statuses are worded as in the stream, with 5000
  // characters cut to 2000.
  const std::vector<Case> cases = {
      {200, "", "AI 响应不是有效 JSON: "},
      {200, sse(R"({"type":"x"})"), "AI 响应不是有效 JSON: "},
      {404, "no such model", "AI 服务返回 404 Not Found: no such model"},
      {500, std::string(5000, 'e'), "AI 服务返回 500 Internal Server Error: " + std::string(2000, 'e')},
  };
  for (const auto& c : cases) {
    // Removes the reply of the row before, so that each request gets its own.
    m_server.clear_scripts();
    standin::ScriptedReply reply;
    reply.status = c.status;
    reply.body = c.body;
    script(reply);
    auto answer = AiService(cloud_hosted_route()).request(app(), request());
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().message.starts_with(c.prefix)) << answer.error().message;
    // After the prefix, a JSON failure carries the parser's own words, which are not compared. The
    // text for a failed status is known in full, so it must match exactly.
    if (c.status != 200) {
      EXPECT_EQ(answer.error().message, c.prefix);
    }
  }
}

TEST_F(AiStreamTest, SingleRequestTimeLimitCoversTheBody) {
  // The first piece brings the head and an unfinished object at once. The limit then runs out in
  // the pause, which makes this a read failure and not a JSON one.
  script(chunks({"{\"a\":", "1}"}, 60000));
  auto answer = AiService(cloud_hosted_route(), 3s).request(app(), request());
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(answer.error().message.starts_with("读取 AI 响应失败: ")) << answer.error().message;
}

}  // namespace
}  // namespace larkpen::ai
