/*
 * Checks the built-in cloud API address and the environment variable that replaces it in a
 * development build.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "net/url.h"
#include "skyfolio/cloud_config.h"

namespace larkpen::skyfolio {
namespace {

TEST(CloudConfigTest, TheBuiltInAddressIsHttpsWithThePathApi) {
  auto url = net::Url::parse(kCloudApiBase);
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->pathname(), "/api");
  EXPECT_EQ(url->href(), std::string(kCloudApiBase));
}

TEST(CloudConfigTest, OnlyADevelopmentBuildTakesTheOverride) {
  // The trailing slash must be dropped, or joining "/auth/me" would give a double slash.
  setenv("LARKPEN_CLOUD_API_BASE", "http://127.0.0.1:9/api/", 1);
#ifdef LARKPEN_DEV_OVERRIDES
  EXPECT_EQ(cloud_api_base(), "http://127.0.0.1:9/api");
  EXPECT_EQ(cloud_url("/auth/me"), "http://127.0.0.1:9/api/auth/me");
#else
  EXPECT_EQ(cloud_api_base(), std::string(kCloudApiBase));
#endif
  // With the variable gone the built-in base must return, so the override cannot be cached.
  unsetenv("LARKPEN_CLOUD_API_BASE");
  EXPECT_EQ(cloud_url("/auth/me"), std::string(kCloudApiBase) + "/auth/me");
}

}  // namespace
}  // namespace larkpen::skyfolio
