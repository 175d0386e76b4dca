/*
 * Drives the scripted HTTP server through its own control paths with a real HttpClient, and checks
 * both what a client gets back and what the server reports having received. Control calls go to
 * origin(), while the API calls go under api_base(), whose path is /api. Each test starts its own
 * server and client. A reply has to be scripted before the request that is meant to meet it, and a
 * sign-in attempt completed before a claim can yield a token.
 */
#include <gtest/gtest.h>

#include "json/reader.h"
#include "net/http_client.h"
#include "standin.h"

namespace larkpen::net {
namespace {

using namespace std::chrono_literals;

// Other processes (end-to-end tests, the AI service's tests) script the
// stand-in over HTTP; this is that road.
TEST(StandinControlTest, ScriptsRepliesAndReportsWhatItReceived) {
  standin::Server server;
  ASSERT_GT(server.start(), 0);
  auto client = HttpClient::create({5s}).value();
  // An empty body leaves the request without a JSON body, as the GET and DELETE calls need. Status
  // and body come back as a pair so that each check can take the half it wants.
  auto control = [&](const std::string& method, const std::string& path, const std::string& body = "") {
    Request request;
    request.method = method;
    request.url = server.origin() + path;
    if (!body.empty()) request.json_body(body);
    auto response = client.send(request);
    EXPECT_TRUE(response.ok());
    return std::make_pair(response->status(), response->read_body().value());
  };

  EXPECT_EQ(control("POST", "/__control/replies",
                    R"({"method":"POST","path":"/api/ai/responses","status":429,"body":{"error":"quota"},"headers":{"X-Test":"1"}})")
                .first,
            200);
  // The script names the path with the /api prefix that api_base() adds. The header was scripted
  // as X-Test and is looked up as x-test, so its case must not matter.
  auto scripted = client.send(Request::post(server.api_base() + "/ai/responses").json_body("{\"q\":1}")).value();
  EXPECT_EQ(scripted.status(), 429);
  EXPECT_EQ(scripted.header("x-test").value_or(""), "1");
  EXPECT_EQ(scripted.read_body().value(), R"({"error":"quota"})");

  // Two control calls have gone out by now, the script and this listing, yet the list must hold
  // only the scripted API request.
  auto requests = json::parse(control("GET", "/__control/requests").second).value();
  ASSERT_EQ(requests.array_size(), 1u);
  EXPECT_EQ(requests.as_array()[0].find("path")->as_string(), "/api/ai/responses");
  EXPECT_EQ(requests.as_array()[0].find("body")->as_string(), "{\"q\":1}");

  // A dropped connection has to surface as a failed send, not as a response with some status.
  control("POST", "/__control/replies", R"({"method":"GET","path":"/x","drop":"before-reply"})");
  EXPECT_FALSE(client.send(Request::get(server.origin() + "/x")).ok());
  // The two chunks must join into one body, "a" and "b" giving "ab".
  control("POST", "/__control/replies", R"({"method":"GET","path":"/y","chunks":["a","b"],"contentType":"text/event-stream"})");
  auto chunked = client.send(Request::get(server.origin() + "/y")).value();
  EXPECT_EQ(chunked.header("content-type").value_or(""), "text/event-stream");
  EXPECT_EQ(chunked.read_body().value(), "ab");

  // This also clears the records of /x and /y, so the next listing is an empty array.
  EXPECT_EQ(control("DELETE", "/__control/requests").first, 200);
  EXPECT_EQ(control("GET", "/__control/requests").second, "[]");
  EXPECT_EQ(control("GET", "/nothing-scripted").first, 404);
}

TEST(StandinControlTest, HandsOutTheMailedCodeAndCompletesGoogleAttempts) {
  standin::Server server;
  ASSERT_GT(server.start(), 0);
  auto client = HttpClient::create({5s}).value();
  ASSERT_EQ(client.send(Request::post(server.api_base() + "/auth/email/send-code").json_body(R"({"email":"a@b.c"})"))
                .value()
                .status(),
            200);
  auto code = client.send(Request::get(server.origin() + "/__control/codes?email=a%40b.c")).value().read_body().value();
  EXPECT_EQ(code, R"({"code":")" + server.last_code("a@b.c").value() + "\"}");

  auto start = json::parse(client.send(Request::post(server.api_base() + "/auth/google/desktop/start"))
                               .value()
                               .read_body()
                               .value())
                   .value();
  std::string id = start.find("attemptId")->as_string();
  std::string secret = start.find("pollSecret")->as_string();
  std::string claim_body = R"({"attemptId":")" + id + R"(","pollSecret":")" + secret + "\"}";
  // Sends the same id and secret each time, so only the completion in between can turn 202 into
  // 200.
  auto claim = [&] { return client.send(Request::post(server.api_base() + "/auth/google/desktop/claim").json_body(claim_body)).value(); };
  EXPECT_EQ(claim().status(), 202);
  auto completed = client.send(Request::post(server.origin() + "/__control/google/complete")
                                   .json_body(R"({"attemptId":")" + id + R"(","email":"g@b.c"})"));
  EXPECT_EQ(completed.value().status(), 200);
  auto done = claim();
  EXPECT_EQ(done.status(), 200);
  EXPECT_NE(done.read_body().value().find("sessionToken"), std::string::npos);
}

}  // namespace
}  // namespace larkpen::net
