#include "app/opener_scope.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_app.h"

namespace larkpen {
namespace {

// What reaches the system's opener for an address the page hands over: the
// parsed form, or nothing ("" here) with the refusal's text.
struct Case {
  std::string url;
  std::string opened;
};

const Case kCases[] = {
    // Web addresses, written back as the parser reads them.
    {"https://example.com/a?b", "https://example.com/a?b"},
    {"https://EXAMPLE.com:443/a/../b", "https://example.com/b"},
    {"https://x.example/\xC3\xA4\"", "https://x.example/%C3%A4%22"},
    {"https://\xE4\xBE\x8B\xE3\x81\x88.jp/", "https://xn--r8jz45g.jp/"},
    {"tel:+123", "tel:+123"},
    // Mail addresses keep their recipients and the five plain fields only.
    {"mailto:a@example.org", "mailto:a@example.org"},
    {"mailto:a@example.org?subject=hi&attach=/etc/passwd", "mailto:a@example.org?subject=hi"},
    {"mailto:a@example.org?attach=/etc/passwd", "mailto:a@example.org"},
    {"mailto:a@example.org?%61ttach=/etc/passwd&attachment=x&X-Header=y", "mailto:a@example.org"},
    {"mailto:A@example.org,b@example.org?ATTACH=x&Subject=Hi&body=a%20b&cc=c@x&bcc=d@x&to=e@x#frag",
     "mailto:A@example.org,b@example.org?subject=Hi&body=a%20b&cc=c@x&bcc=d@x&to=e@x"},
    {"mailto:a@example.org?%73ubject=hi&&body", "mailto:a@example.org?subject=hi&body"},
    {"mailto:?to=a@example.org&attach=x", "mailto:?to=a@example.org"},
    // Control characters and white space, which the parser would drop or
    // trim, are refused rather than read another way.
    {"https://example.com/ b", ""},
    {"https://example.com/\tb", ""},
    {"https://example.com/\nb", ""},
    {"https://example.com/b ", ""},
    {"https://example.com/\x7F", ""},
    {"https://example.com/\xC2\x85", ""},
    {"https://example.com/\xC2\xA0", ""},
    {"https://example.com/\xE3\x80\x80", ""},
    {"https://example.com/\xFF", ""},
    {"mailto:a@example.org?subject=a b", ""},
    {"tel:+1 555", ""},
    // Out of scope, or not an address at all.
    {"https://[::1/", ""},
    {"https://", ""},
    {" https://example.com/", ""},
    {"HTTPS://example.com/", ""},
    {"file:///etc/passwd", ""},
    {"javascript:alert(1)", ""},
};

TEST(OpenerAddress, ParsesRefusesAndFiltersWhatThePageHandsOver) {
  for (const auto& c : kCases) {
    auto address = opener_address(c.url);
    if (c.opened.empty()) {
      ASSERT_FALSE(address.ok()) << c.url << " -> " << *address;
      EXPECT_EQ(address.error().message, "Not allowed to open url " + c.url);
      EXPECT_FALSE(check_opener_scope(c.url).ok()) << c.url;
    } else {
      ASSERT_TRUE(address.ok()) << c.url << ": " << address.error().message;
      EXPECT_EQ(*address, c.opened) << c.url;
      EXPECT_TRUE(check_opener_scope(c.url).ok()) << c.url;
    }
  }
}

// Every caller of the app's opener (a link click, a sign-in page) goes
// through the same check, so the system's opener never sees raw text.
TEST(OpenerAddress, TheAppsOpenerOpensOnlyTheParsedForm) {
  testing::TestApp test_app;
  std::vector<std::string> expected;
  for (const auto& c : kCases) {
    auto opened = test_app.app().opener().open_url(c.url);
    EXPECT_EQ(opened.ok(), !c.opened.empty()) << c.url;
    if (!c.opened.empty()) expected.push_back(c.opened);
  }
  EXPECT_EQ(test_app.opener().opened(), expected);
}

}  // namespace
}  // namespace larkpen
