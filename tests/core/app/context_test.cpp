/*
 * Checks how embedded assets are served and typed, which addresses the opener accepts, and the
 * fixed facts of the built context. The fixture compresses two short texts with Brotli and lists
 * them, beside one damaged stream, in a table that an AssetSet serves from. A lookup has three
 * outcomes that the tests keep apart: an error, a success without a value, and a success with the
 * decompressed bytes and their content type. The remaining tests call free functions and share no
 * state.
 */
#include "app/context.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkpen {
namespace {

std::vector<uint8_t> brotli(std::string_view text) {
  // The buffer starts at the encoder's upper bound plus 16 bytes. size goes in as that capacity
  // and comes back as the number of bytes written, so the resize below cuts off the unused tail.
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, 22, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

class AssetSetTest : public ::testing::Test {
 protected:
  std::vector<uint8_t> m_index = brotli("<div id=\"root\"></div>");
  std::vector<uint8_t> m_script = brotli("console.log('héllo')");
  std::vector<uint8_t> m_broken{0x1b, 0x03, 0x00, 0x00, 0xff};
  // Members are initialised in declaration order, so the byte vectors must stay above this table,
  // and the table above m_assets.
  std::vector<EmbeddedAsset> m_table{
      {"/index.html", m_index},
      {"/assets/index-abc.js", m_script},
      {"/broken.css", m_broken},
  };
  AssetSet m_assets{m_table};
};

TEST_F(AssetSetTest, RootServesTheEntryPage) {
  auto served = m_assets.serve("/");
  ASSERT_TRUE(served.ok());
  ASSERT_TRUE(served->has_value());
  EXPECT_EQ((*served)->bytes, "<div id=\"root\"></div>");
  EXPECT_EQ((*served)->content_type, "text/html");
}

TEST_F(AssetSetTest, FilesDecompressWithTheirContentType) {
  auto served = m_assets.serve("/assets/index-abc.js");
  ASSERT_TRUE(served.ok());
  ASSERT_TRUE(served->has_value());
  EXPECT_EQ((*served)->bytes, "console.log('héllo')");
  EXPECT_EQ((*served)->content_type, "text/javascript");
}

TEST_F(AssetSetTest, LookupIsExact) {
  // Letter case, a trailing slash, a lacking leading slash and a bare directory prefix each defeat
  // the match. A miss is a success without a value, not an error.
  for (std::string_view path : {"/assets/index-ABC.js", "/index.html/", "index.html", "/assets/", "/missing.png", ""}) {
    auto served = m_assets.serve(path);
    ASSERT_TRUE(served.ok()) << path;
    EXPECT_FALSE(served->has_value()) << path;
  }
}

TEST_F(AssetSetTest, CorruptStreamIsAnError) {
  auto served = m_assets.serve("/broken.css");
  EXPECT_FALSE(served.ok());
}

TEST(ContentType, ByExtension) {
  struct Case {
    std::string_view path, type;
  };
  // An unknown extension and a name without one both fall back to application/octet-stream.
  for (const auto& c : {Case{"/index.html", "text/html"}, Case{"/assets/a.js", "text/javascript"},
                        Case{"/assets/a.css", "text/css"}, Case{"/larkpen-icon.png", "image/png"},
                        Case{"/data.bin", "application/octet-stream"}, Case{"/noext", "application/octet-stream"}}) {
    EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
  }
}

TEST(OpenerScope, AdmitsWebMailAndPhoneAddressesOnly) {
  struct Case {
    std::string_view url;
    bool allowed;
  };
  // A web scheme alone is not enough: https:example.com lacks the two slashes and is refused.
  for (const auto& c : {Case{"https://example.com/a?b", true}, Case{"http://127.0.0.1:8080/", true},
                        Case{"mailto:someone@example.com", true}, Case{"tel:+123", true},
                        Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                        Case{"larkpen://localhost/index.html", false}, Case{"ftp://example.com", false},
                        Case{"https:example.com", false}, Case{"", false}}) {
    auto checked = check_opener_scope(c.url);
    EXPECT_EQ(checked.ok(), c.allowed) << c.url;
    if (!c.allowed) {
      EXPECT_EQ(checked.error().message, "Not allowed to open url " + std::string(c.url));
    }
  }
}

TEST(AppContext, DescribesTheOneWindow) {
  AppContext context = build_app_context({}, {});
  EXPECT_EQ(context.identity.product_name, "Larkpen");
  EXPECT_EQ(context.identity.version, "0.2.0");
  EXPECT_EQ(context.identity.identifier, "com.larkpen.desktop");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.url, "index.html");
  EXPECT_EQ(context.window.title, "Larkpen");
  EXPECT_EQ(context.window.width, 1320);
  EXPECT_EQ(context.window.height, 820);
  EXPECT_EQ(context.window.min_width, 980);
  EXPECT_EQ(context.window.min_height, 680);
  // Only these directives are pinned; the rest of the policy can change without failing here.
  EXPECT_NE(context.content_security_policy.find("script-src 'self'"), std::string_view::npos);
  EXPECT_NE(context.content_security_policy.find("object-src 'none'"), std::string_view::npos);
  EXPECT_NE(context.content_security_policy.find("base-uri 'none'"), std::string_view::npos);
}

}  // namespace
}  // namespace larkpen
