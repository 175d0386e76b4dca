/*
 * Checks the encoder on zero to six bytes, which covers both paddings, and on fb ff bf, whose
 * digits 62 63 62 63 give +/+/.
 */
#include <gtest/gtest.h>

#include "base/base64.h"

namespace larkpen {
namespace {

TEST(Base64, StandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},          {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

}  // namespace
}  // namespace larkpen
