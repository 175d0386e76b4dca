#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "net/http_client.h"
#include "net/status.h"
#include "standin.h"
#include "support/fake_proxy.h"

namespace larkpen::net {
namespace {

using namespace std::chrono_literals;

// gtest builds a new fixture for each test, so scripted replies and recorded requests do not carry
// over. If the server does not start, the fatal failure in SetUp keeps the test body from running.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(m_server.start(), 0); }
  std::string url(const std::string& path) const { return m_server.origin() + path; }
  // The default of 10 s lies far above the longest scripted delay of 1500 ms, so only a test that
  // passes a shorter time can run into it.
  HttpClient client(std::chrono::milliseconds timeout = 10s) { return HttpClient::create({timeout}).value(); }
  void script(const std::string& method, const std::string& path, standin::ScriptedReply reply) {
    m_server.script(method, path, std::move(reply));
  }
  standin::Server m_server;
};

standin::ScriptedReply reply(int status, std::string body) {
  standin::ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

TEST_F(HttpClientTest, SendsHeadersAndAJsonBodyAndReadsTheReply) {
  script("POST", "/echo", reply(201, R"({"ok":true})"));
  auto request = Request::post(url("/echo")).bearer("abc").header("X-Larkpen-Client", "desktop").json_body("{\"a\":1}");
  // The client is a temporary that is destroyed at the end of this statement, so the response has
  // to stay readable without it.
  auto response = client().send(request);
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->status(), 201);
  // The mixed case is deliberate: HTTP header names compare without regard to case.
  EXPECT_EQ(response->header("content-TYPE").value_or(""), "application/json");
  EXPECT_EQ(response->read_body().value(), R"({"ok":true})");
  auto received = m_server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].header("authorization").value_or(""), "Bearer abc");
  EXPECT_EQ(received[0].header("x-larkpen-client").value_or(""), "desktop");
  EXPECT_EQ(received[0].header("content-type").value_or(""), "application/json");
  EXPECT_EQ(received[0].body, "{\"a\":1}");
}

TEST_F(HttpClientTest, NeverFollowsARedirect) {
  auto moved = reply(302, "");
  moved.headers = {{"Location", url("/elsewhere")}};
  script("GET", "/start", moved);
  auto response = client().send(Request::get(url("/start")).bearer("secret"));
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->status(), 302);
  // One recorded request means that /elsewhere was not asked, so the bearer token did not travel
  // on to the redirect's target; the caller gets the 302 itself.
  EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(HttpClientTest, CapsTheWholeBody) {
  script("GET", "/big", reply(200, std::string(64, 'x')));
  auto response = client().send(Request::get(url("/big")));
  ASSERT_TRUE(response.ok());
  // Passing the limit is an error here, not a shortened body: 64 bytes against 16 fails. Without
  // an argument kDefaultBodyLimit applies, and a single byte beyond it fails too.
  auto body = response->read_body(16);
  ASSERT_FALSE(body.ok());
  EXPECT_NE(body.error().message.find("larger than"), std::string::npos) << body.error().message;

  script("GET", "/huge", reply(200, std::string(kDefaultBodyLimit + 1, 'y')));
  auto huge = client().send(Request::get(url("/huge")));
  ASSERT_TRUE(huge.ok());
  EXPECT_FALSE(huge->read_body().ok());
}

TEST_F(HttpClientTest, ReadsTheStartOfABodyAndSaysWhetherItWentOn) {
  struct Case {
    size_t size, limit;
    // Whether the body was longer than the limit. 16 bytes with a limit of 16 are whole; 17 bytes
    // give the first 16 and set it.
    bool cut;
  } cases[] = {{16, 16, false}, {17, 16, true}, {0, 16, false}, {kDefaultBodyLimit + 1, kDefaultBodyLimit, true}};
  for (const auto& c : cases) {
    script("GET", "/start", reply(500, std::string(c.size, 'z')));
    auto response = client().send(Request::get(url("/start")));
    ASSERT_TRUE(response.ok());
    auto start = response->read_body_start(c.limit);
    ASSERT_TRUE(start.ok()) << start.error().message;
    EXPECT_EQ(start->bytes, std::string(std::min(c.size, c.limit), 'z')) << c.size;
    EXPECT_EQ(start->cut, c.cut) << c.size;
  }
  // The limit of 1024 is far above the 7 bytes of this body, so the read meets the broken
  // connection before the limit and must report it, not pass it off as a short body.
  standin::ScriptedReply broken = reply(500, "partial");
  broken.drop = standin::Drop::MidBody;
  script("GET", "/broken", broken);
  auto response = client().send(Request::get(url("/broken")));
  ASSERT_TRUE(response.ok());
  EXPECT_FALSE(response->read_body_start(1024).ok());
}

TEST_F(HttpClientTest, ReadsAChunkedBodyPieceByPiece) {
  standin::ScriptedReply chunked;
  chunked.chunks = {"data: one\n\n", "data: two\n\n", "data: three\n\n"};
  chunked.chunk_delay_ms = 20;
  chunked.content_type = "text/event-stream";
  script("GET", "/stream", chunked);
  auto response = client().send(Request::get(url("/stream")));
  ASSERT_TRUE(response.ok());
  std::string all;
  int pieces = 0;
  auto read = response->read_chunks([&](std::string_view piece) -> Result<void> {
    all += piece;
    ++pieces;
    return {};
  });
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(all, "data: one\n\ndata: two\n\ndata: three\n\n");
  // Piece borders depend on how the data arrives and need not match the three chunks sent; only
  // the joined text is fixed.
  EXPECT_GE(pieces, 1);
}

TEST_F(HttpClientTest, StopsReadingWhenTheCallbackFails) {
  standin::ScriptedReply chunked;
  chunked.chunks = {"a", "b", "c"};
  chunked.chunk_delay_ms = 20;
  script("GET", "/stream", chunked);
  auto response = client().send(Request::get(url("/stream")));
  ASSERT_TRUE(response.ok());
  // The callback's own error comes back as the result of read_chunks, with its message unchanged.
  auto read = response->read_chunks([](std::string_view) -> Result<void> { return make_error("enough"); });
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "enough");
}

// The moment of the break decides which call fails: before the reply it is send, and once the
// headers are in it is the read, for a plain and for a chunked body alike.
TEST_F(HttpClientTest, TellsNoReplyApartFromABrokenBody) {
  auto dropped = reply(200, "");
  dropped.drop = standin::Drop::BeforeReply;
  script("GET", "/drop", dropped);
  EXPECT_FALSE(client().send(Request::get(url("/drop"))).ok());

  auto cut = reply(200, R"({"partial":)");
  cut.drop = standin::Drop::MidBody;
  script("GET", "/cut", cut);
  auto response = client().send(Request::get(url("/cut")));
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_FALSE(response->read_body().ok());

  auto cut_stream = reply(200, "");
  cut_stream.chunks = {"data: x\n\n"};
  cut_stream.drop = standin::Drop::MidBody;
  script("GET", "/cut-stream", cut_stream);
  auto streaming = client().send(Request::get(url("/cut-stream")));
  ASSERT_TRUE(streaming.ok());
  EXPECT_FALSE(streaming->read_chunks([](std::string_view) -> Result<void> { return {}; }).ok());
}

TEST_F(HttpClientTest, FailsToSendWhenNothingListens) {
  // Noted while the server still runs; after stop() this address has no listener.
  auto closed_port = m_server.origin();
  m_server.stop();
  auto response = client().send(Request::get(closed_port + "/x"));
  ASSERT_FALSE(response.ok());
  EXPECT_FALSE(response.error().message.empty());
}

TEST_F(HttpClientTest, GivesUpAfterItsTimeOut) {
  auto slow = reply(200, "late");
  // Chosen to lie between the limits used below: longer than 200 ms, so the request times out, and
  // shorter than 10 s, so the second one would succeed if the client's limit were the one in
  // force.
  slow.delay_ms = 1500;
  script("GET", "/slow", slow);
  EXPECT_FALSE(client(200ms).send(Request::get(url("/slow"))).ok());
  // A request's own time-out wins over the client's.
  script("GET", "/slow", slow);
  EXPECT_FALSE(client(10s).send(Request::get(url("/slow")).with_timeout(200ms)).ok());
}

TEST_F(HttpClientTest, AnAbortFromAnotherThreadEndsTheExchange) {
  auto slow = reply(200, "late");
  slow.delay_ms = 1500;
  script("GET", "/slow", slow);
  AbortHandle abort;
  std::thread canceller([&] {
    // Falls inside the 1500 ms wait for the reply, so the abort has to interrupt a send that is
    // already blocking.
    std::this_thread::sleep_for(50ms);
    abort.abort();
  });
  auto response = client().send(Request::get(url("/slow")), &abort);
  // Joined before any ASSERT: a failing one returns from the test, and destroying a thread that is
  // still joinable ends the process.
  canceller.join();
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().message, kAbortedText);

  standin::ScriptedReply chunked;
  chunked.chunks = {"a", "b", "c", "d"};
  chunked.chunk_delay_ms = 300;
  script("GET", "/stream", chunked);
  AbortHandle stream_abort;
  auto streaming = client().send(Request::get(url("/stream")), &stream_abort);
  ASSERT_TRUE(streaming.ok());
  // The callback itself succeeds, so the failure can only come from the handle. The handle given
  // to send also governs the later body read and must therefore outlive it; the 300 ms between
  // chunks leave some of the body outstanding.
  auto read = streaming->read_chunks([&](std::string_view) -> Result<void> {
    stream_abort.abort();
    return {};
  });
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, kAbortedText);
}

TEST_F(HttpClientTest, RefusesHeadersThatWouldSplitTheRequest) {
  // The line break in the value would end this header and begin another. The refusal shows up in
  // send, and nothing reaches the server.
  auto response = client().send(Request::get(url("/x")).header("X-Test", "a\r\nInjected: yes"));
  EXPECT_FALSE(response.ok());
  EXPECT_TRUE(m_server.requests().empty());
}

// The protocol names that a TLS ClientHello offers in its ALPN extension
// (type 16); none when the hello is cut short or has no such extension.
std::vector<std::string> offered_protocols(std::string_view hello) {
  // The sum, 43, is the index of the session id's length byte. From there each field is skipped by
  // the size of its length prefix plus the length it holds.
  size_t at = 5 + 4 + 2 + 32;  // record header, handshake header, version, random
  // Reading past the end gives 0 and touches no memory, so a hello that is cut short just makes
  // the walk run out.
  auto u8 = [&](size_t i) { return i < hello.size() ? static_cast<uint8_t>(hello[i]) : 0u; };
  auto u16 = [&](size_t i) { return static_cast<size_t>(u8(i) << 8 | u8(i + 1)); };
  at += 1 + u8(at);   // session id
  at += 2 + u16(at);  // cipher suites
  at += 1 + u8(at);   // compression methods
  // The length of the extension block comes from the peer, so it is capped by the bytes that are
  // really there.
  size_t end = std::min(hello.size(), at + 2 + u16(at));
  std::vector<std::string> names;
  // An extension is a two-byte type, a two-byte length and its data, hence the step of 4 plus the
  // length.
  for (at += 2; at + 4 <= end; at += 4 + u16(at + 2)) {
    if (u16(at) != 16) continue;
    // The data starts with a two-byte list length, so the names begin at at + 6. A lone http/1.1
    // has list length 9: one length byte of 8 and eight characters, which takes i from at + 6 to
    // at + 15, exactly list_end.
    size_t list_end = std::min(end, at + 6 + u16(at + 4));
    // i is below hello.size(), so i + 1 is at most that size and substr cannot throw, even for a
    // name that is cut off.
    for (size_t i = at + 6; i < list_end; i += 1 + u8(i)) names.emplace_back(hello.substr(i + 1, u8(i)));
  }
  return names;
}

// The platform's client speaks HTTP/1.1: its TLS handshake offers no other protocol.
TEST(HttpVersionTest, TheHandshakeOffersHttp11Only) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  // The port was left at 0 for the system to choose one; this reads back which it took.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/api/auth/me";
  // Runs on its own thread because send blocks in a handshake that this side does not answer. A
  // future from std::async waits in its destructor, so url outlives the thread even when an ASSERT
  // returns early.
  auto sent = std::async(std::launch::async, [&] { return HttpClient::create({5s}).value().send(Request::get(url)).ok(); });
  pollfd waiting{listener, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 5000), 1);
  int connection = accept(listener, nullptr, nullptr);
  std::string hello;
  char buffer[4096];
  // The whole first record: its length follows the type and version.
  while (hello.size() < 5 || hello.size() < 5 + (static_cast<uint8_t>(hello[3]) << 8 | static_cast<uint8_t>(hello[4]))) {
    pollfd readable{connection, POLLIN, 0};
    // On a time-out, an error or the end of the data the loop leaves with what it has, and the
    // checks below judge that.
    if (poll(&readable, 1, 5000) <= 0) break;
    ssize_t n = read(connection, buffer, sizeof buffer);
    if (n <= 0) break;
    hello.append(buffer, static_cast<size_t>(n));
  }
  // Closed before sent.get(), which waits for the client: this ends its handshake at once, where
  // it would otherwise sit out its 5 s.
  close(connection);
  close(listener);
  EXPECT_FALSE(sent.get());
  ASSERT_GT(hello.size(), 5u);
  EXPECT_EQ(hello[0], 0x16);  // a handshake record
  EXPECT_EQ(offered_protocols(hello), std::vector<std::string>{"http/1.1"});
}

TEST(MultipartTest, WritesPartsInOrderWithTheBoundary) {
  Multipart form("b0");
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // there and be empty.
  ASSERT_TRUE(form.add_file("file", "larkpen-voice.ogg", "audio/ogg", std::string("\x00\x01", 2)).ok());
  ASSERT_TRUE(form.add_text("language", "").ok());
  EXPECT_EQ(form.content_type(), "multipart/form-data; boundary=b0");
  using namespace std::string_literals;
  // The s suffix carries the literal's full length, so the zero byte inside does not end the
  // expected text. The empty language value still gets its own line break before the closing
  // boundary.
  EXPECT_EQ(form.body(), "--b0\r\nContent-Disposition: form-data; name=\"file\"; "
                         "filename=\"larkpen-voice.ogg\"\r\nContent-Type: audio/ogg\r\n\r\n\x00\x01\r\n"
                         "--b0\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\n\r\n--b0--\r\n"s);
}

TEST(MultipartTest, RandomBoundariesHaveFourHexGroups) {
  Multipart a;
  Multipart b;
  // Four groups of 16 digits and three dashes make 67 characters, with the first dash at index 16.
  EXPECT_EQ(a.boundary().size(), 4u * 16 + 3);
  EXPECT_EQ(a.boundary().find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_EQ(a.boundary()[16], '-');
  EXPECT_NE(a.boundary(), b.boundary());
}

// A line break would start a new header and a quote would end the file name early, so the part is
// refused when it is added, before any body is built.
TEST(MultipartTest, RefusesPartHeadersWithBreaksOrQuotes) {
  Multipart form;
  EXPECT_FALSE(form.add_file("file", "x", "audio/ogg\r\nX-Evil: 1", "").ok());
  EXPECT_FALSE(form.add_file("file", "a\"b", "audio/ogg", "").ok());
  EXPECT_FALSE(form.add_text("na\nme", "v").ok());
}

TEST(StatusTextTest, NamesRegistryPhrases) {
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(429), "429 Too Many Requests");
  // A code without a registered phrase still gives a text that starts with the number.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  // Clears all the names, not just the one a test sets, so that a proxy configured on the machine
  // cannot take part.
  ScopedEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // nullopt records that the variable was unset, which differs from set but empty: the
      // destructor removes the first and restores the second. The value is copied before unsetenv,
      // since getenv's pointer need not stay valid after it.
      m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  // Only the variables in kNames are restored; another name set here would stay set after the
  // test.
  void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(ProxyTest, TakesTheProxyFromEitherLetterCase) {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    // Built anew in each round, so the variable of the round before is gone and the current one
    // has to work alone.
    ScopedEnvironment environment;
    testing::FakeProxy proxy;
    environment.set(name, proxy.address());
    // Created after the environment is set, so the test holds whether the client reads it on
    // creation or on sending.
    auto client = HttpClient::create({5s}).value();
    auto response = client.send(Request::get("http://cloud.test/api/auth/me"));
    ASSERT_TRUE(response.ok()) << name << ": " << response.error().message;
    EXPECT_EQ(response->read_body().value(), "proxied");
    ASSERT_EQ(proxy.request_lines().size(), 1u) << name;
    // A request through a proxy names the whole URL, not just the path. The proxy answers by
    // itself, so cloud.test need not resolve.
    EXPECT_EQ(proxy.request_lines()[0], "GET http://cloud.test/api/auth/me HTTP/1.1") << name;
  }
}

TEST(ProxyTest, TunnelsHttpsThroughTheHttpsProxy) {
  for (const char* name : {"HTTPS_PROXY", "https_proxy"}) {
    ScopedEnvironment environment;
    testing::FakeProxy proxy;
    environment.set(name, proxy.address());
    auto client = HttpClient::create({5s}).value();
    EXPECT_FALSE(client.send(Request::get("https://cloud.test/api/auth/me")).ok());  // the fake refuses tunnels
    ASSERT_EQ(proxy.request_lines().size(), 1u) << name;
    // The tunnel request shows the proxy only host and port; the path is not in it.
    EXPECT_EQ(proxy.request_lines()[0], "CONNECT cloud.test:443 HTTP/1.1") << name;
  }
}

TEST(ProxyTest, HonoursNoProxyAndNeverProxiesLoopback) {
  for (const char* name : {"NO_PROXY", "no_proxy"}) {
    ScopedEnvironment environment;
    testing::FakeProxy proxy;
    environment.set("HTTP_PROXY", proxy.address());
    environment.set(name, "cloud.test");
    auto client = HttpClient::create({5s}).value();
    (void)client.send(Request::get("http://cloud.test/x"));  // direct: the name does not resolve
    // The result of send is ignored because the evidence is here: the proxy saw no request.
    EXPECT_TRUE(proxy.request_lines().empty()) << name;
  }
  ScopedEnvironment environment;
  testing::FakeProxy proxy;
  standin::Server server;
  ASSERT_GT(server.start(), 0);
  server.script("GET", "/direct", reply(200, "direct"));
  // Both variables point at the proxy and no exception is set, so the server's loopback address is
  // all that can keep the request away from it.
  environment.set("HTTP_PROXY", proxy.address());
  environment.set("ALL_PROXY", proxy.address());
  auto client = HttpClient::create({5s}).value();
  auto response = client.send(Request::get(server.origin() + "/direct"));
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->read_body().value(), "direct");
  EXPECT_TRUE(proxy.request_lines().empty());
}

}  // namespace
}  // namespace larkpen::net
