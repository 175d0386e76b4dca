#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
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

// The table of URL cases, in the layout of the URL Standard's own test data
// (urltestdata.json): comment strings between rows {input, base, href,
// protocol, …} or {input, base, failure}. Every row is an absolute URL (base
// null): this parser reads no relative references.
const std::string kTableDir = std::string(LARKPEN_SOURCE_DIR) + "/tests/core/net/";
const std::string kTable = kTableDir + "url_test_data.json";

const char* const kParts[] = {"href", "protocol", "username", "password", "host",
                              "hostname", "port", "pathname", "search", "hash"};

std::vector<json::Value> table_rows() {
  auto table = json::parse(read_file(kTable));
  EXPECT_TRUE(table.ok()) << table.error().message;
  std::vector<json::Value> rows;
  if (!table.ok()) return rows;
  for (const auto& row : table->as_array()) {
    if (row.is_object()) rows.push_back(row);
  }
  return rows;
}

// What a row or a parser's result says: the parts as one text, or "failure".
std::string expectation(const json::Value& row) {
  if (row.find("failure") != nullptr) return "failure";
  json::Object parts;
  for (const char* part : kParts) {
    const json::Value* value = row.find(part);
    parts[part] = value != nullptr ? *value : json::Value("<missing>");
  }
  return json::write(json::Value(parts));
}

std::string parsed(const std::string& input) {
  auto url = Url::parse(input);
  if (!url.ok()) return "failure";
  json::Object parts;
  parts["href"] = url->href();
  parts["protocol"] = url->protocol();
  parts["username"] = url->username();
  parts["password"] = url->password();
  parts["host"] = url->host_and_port();
  parts["hostname"] = url->hostname();
  parts["port"] = url->port_text();
  parts["pathname"] = url->pathname();
  parts["search"] = url->search();
  parts["hash"] = url->hash();
  return json::write(json::Value(parts));
}

TEST(UrlTest, ParsesEveryRowOfTheTable) {
  auto rows = table_rows();
  ASSERT_GT(rows.size(), 400u);
  for (const auto& row : rows) {
    const std::string& input = row.find("input")->as_string();
    SCOPED_TRACE("input " + json::write(input));
    ASSERT_TRUE(row.find("base")->is_null());
    EXPECT_EQ(parsed(input), expectation(row));
  }
}

// The rows where Node's URL (ada 2.9) gives another answer than the URL
// Standard's rules. Node is checked against every other row, so the table
// stays true to a second, independent reading of the standard.
const std::set<std::string> kNodeDiffers = {
    // The standard now percent-encodes "^" in paths; ada follows the older text.
    "http://x/a^b", "sc://x/a^b", "sc:/a^b", "file:///a^b",
    "http://x/!\"$%&'()*+,-.;<=>@[\\]^_`{|}~", "sc://x/!\"$%&'()*+,-.;<=>@[\\]^_`{|}~",
    // The standard now writes a space right before "?" or "#" in an opaque
    // path as "%20"; ada follows the older text.
    "sc:a ?q", "sc:a #f", "sc:a  ?q", "sc:a ?q #f", "sc: ?", "sc: #", "data:a ?x#y", "sc:a \t?q",
    "javascript:x ?y", "data:text/plain,a b #top", "sc:  \u0001 #",
    // A ".." that empties a non-special path leaves the path "/" (one empty
    // segment) by the path state's rule; ada leaves no path at all.
    "sc://h/..", "sc://h/a/../../..", "sc:/..",
    // Only a first segment of exactly a letter and ":" survives a ".."; ada
    // also keeps a longer one that starts with a drive letter ("C:x").
    "file:///C:x/../..",
};

TEST(UrlTest, NodeAgreesWithTheTableOutsideTheListedRows) {
  auto rows = table_rows();
  auto node_out = run_node("node '" + kTableDir + "node_url.mjs' '" + kTable + "'");
  auto results = json::parse(node_out);
  ASSERT_TRUE(results.ok()) << "node gave: " << node_out;
  ASSERT_EQ(results->as_array().size(), rows.size());
  size_t passed_over = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& input = rows[i].find("input")->as_string();
    if (kNodeDiffers.count(input) != 0) {
      ++passed_over;
      continue;
    }
    SCOPED_TRACE("input " + json::write(input));
    EXPECT_EQ(expectation(results->as_array()[i]), expectation(rows[i]));
  }
  EXPECT_EQ(passed_over, kNodeDiffers.size()) << "every listed input is a row of the table";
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
