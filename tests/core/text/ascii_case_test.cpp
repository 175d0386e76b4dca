// Protocol text keeps its ASCII letter case rules under a Turkish locale,
// where the C library lower-cases "I" to a dotless i (and so leaves it as it
// is in a single byte) and upper-cases "i" to a dotted capital.
#include <gtest/gtest.h>

#include <cctype>

#include "net/curl_library.h"
#include "net/http_client.h"
#include "skyfolio/cloud_commands.h"
#include "standin.h"
#include "support/test_locale.h"
#include "text/text.h"
#include "vault/attachments.h"
#include "vault/note_tags.h"
#include "vault/vault_paths.h"

namespace larkpen {
namespace {

TEST(AsciiCase, HoldsUnderATurkishLocale) {
  // libcurl loads with its first client; one of the libraries under it makes
  // itself a locale then and keeps it for good. Loaded before the locale
  // changes, that costs no memory the leak check would count.
  ASSERT_TRUE(net::load_curl().ok());
  testing::ScopedLocale turkish("tr_TR", "UTF-8");
  if (turkish.failure()) GTEST_SKIP() << *turkish.failure();
  // The locale is in force: this is what the C library's case does there.
  // It is called through a pointer because GCC takes tolower's answer for
  // "I" to be "i" and folds a comparison away.
  int (*volatile c_tolower)(int) = ::tolower;
  ASSERT_EQ(c_tolower('I'), int{'I'});

  EXPECT_EQ(ascii_lowercase("AUDIO/WEBM;CODECS=OPUS"), "audio/webm;codecs=opus");
  EXPECT_TRUE(equals_ascii_ci("X-REQUEST-ID", "x-request-id"));
  EXPECT_TRUE(ends_with_ascii_ci("PICTURE.GIF", ".gif"));
  EXPECT_FALSE(equals_ascii_ci("\u0130", "i"));  // only ASCII letters have a case here

  EXPECT_EQ(skyfolio::normalise_media_type("AUDIO/WEBM;CODECS=OPUS;CHARSET=ISO-8859-9").value_or(""),
            "audio/webm;codecs=OPUS;charset=iso-8859-9");
  EXPECT_TRUE(is_image_name("PICTURE.GIF"));
  EXPECT_TRUE(is_markdown_name("IDEA.MD"));
  EXPECT_EQ(sanitize_file_name("LPT1"), "LPT1 note");
  EXPECT_EQ(note_tags("#IDEA #idea"), std::vector<std::string>{"IDEA"});

  // Header names, looked up in a reply and as the stand-in records them.
  standin::Server server;
  ASSERT_GT(server.start(), 0);
  standin::ScriptedReply reply;
  reply.headers = {{"X-Request-Id", "r1"}};
  server.script("GET", "/x", reply);
  auto client = net::HttpClient::create().value();
  auto response = client.send(net::Request::get(server.origin() + "/x").header("X-TRACE-ID", "t1"));
  ASSERT_TRUE(response.ok()) << response.error().message;
  EXPECT_EQ(response->header("X-REQUEST-ID").value_or("<none>"), "r1");
  EXPECT_EQ(server.requests().at(0).header("x-trace-id").value_or("<none>"), "t1");
}

}  // namespace
}  // namespace larkpen
