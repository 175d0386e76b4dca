#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "json/reader.h"
#include "json/writer.h"
#include "net/url.h"

namespace larkpen::net {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string run_node(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Every input of the shared table must give exactly what Node's URL gives.
TEST(UrlTest, MatchesNodeOnTheSharedTable) {
  const std::string dir = std::string(LARKPEN_SOURCE_DIR) + "/tests/core/net/";
  auto inputs = json::parse(read_file(dir + "url_cases.json"));
  ASSERT_TRUE(inputs.ok()) << inputs.error().message;
  auto node_out = run_node("node '" + dir + "node_url.mjs' '" + dir + "url_cases.json'");
  auto expected = json::parse(node_out);
  ASSERT_TRUE(expected.ok()) << "node gave: " << node_out;
  const auto& cases = inputs->as_array();
  const auto& results = expected->as_array();
  ASSERT_EQ(cases.size(), results.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& input = cases[i].as_string();
    const json::Value& want = results[i];
    auto url = Url::parse(input);
    SCOPED_TRACE("input " + json::write(cases[i]));
    if (want.find("failure") != nullptr) {
      EXPECT_FALSE(url.ok()) << "parsed as " << url->href();
      continue;
    }
    ASSERT_TRUE(url.ok()) << url.error().message << "; node: " << json::write(want);
    json::Object got;
    got["href"] = url->href();
    got["protocol"] = url->protocol();
    got["username"] = url->username();
    got["password"] = url->password();
    got["host"] = url->host_and_port();
    got["hostname"] = url->hostname();
    got["port"] = url->port_text();
    got["pathname"] = url->pathname();
    got["search"] = url->search();
    got["hash"] = url->hash();
    EXPECT_EQ(json::write(json::Value(got)), json::write(want));
  }
}

TEST(UrlTest, KeepsAnEmptyQueryAndFragmentApartFromNone) {
  struct Case {
    const char* input;
    bool has_query;
    bool has_fragment;
  };
  for (auto c : {Case{"https://x.test/", false, false}, Case{"https://x.test/?", true, false},
                 Case{"https://x.test/#", false, true}, Case{"https://x.test/?#", true, true}}) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->query().has_value(), c.has_query) << c.input;
    EXPECT_EQ(url->fragment().has_value(), c.has_fragment) << c.input;
    EXPECT_EQ(url->href(), c.input);
  }
}

TEST(UrlTest, SetsAPathnameAsTheUrlApiDoes) {
  struct Case {
    const char* input;
    const char* path;
    const char* href;
  };
  for (auto c : {Case{"https://x.test/v1/", "/v1/responses", "https://x.test/v1/responses"},
                 Case{"http://[::1]:8080", "/responses", "http://[::1]:8080/responses"},
                 Case{"https://x.test/a", "b c/../d", "https://x.test/d"},
                 Case{"foo://h/a", "/x y", "foo://h/x%20y"}}) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url.ok());
    url->set_pathname(c.path);
    EXPECT_EQ(url->href(), c.href);
  }
}

TEST(UrlTest, RecognisesLoopbackHosts) {
  for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "[::1]"}) EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const char* host : {"localhost.", "128.0.0.1", "127.0.0.1.example", "[::2]", "example.com", ""}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

}  // namespace
}  // namespace larkpen::net
