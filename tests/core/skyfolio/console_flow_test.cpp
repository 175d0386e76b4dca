#include <gtest/gtest.h>

#include "standin.h"
#include "support/console.h"
#include "support/test_app.h"

namespace larkpen::skyfolio {
namespace {

// The whole account road through the command console against the stand-in's
// own accounts: register with the mailed code, restart, restore, refresh,
// transcribe, sign out, sign in again.
TEST(CloudConsoleTest, RegistersRestoresTranscribesAndSignsOut) {
#ifndef LARKPEN_DEV_OVERRIDES
  GTEST_SKIP() << "needs a development build (the cloud base address override)";
#endif
  standin::Server server;
  ASSERT_GT(server.start(), 0);
  setenv("LARKPEN_CLOUD_API_BASE", server.api_base().c_str(), 1);
  testing::TempDir data;

  auto first = testing::run_console(data.path(), {R"(["send_skyfolio_verification_code", {"email":"ann@example.com","language":"en"}])"});
  ASSERT_EQ(first.lines.size(), 1u);
  EXPECT_EQ(first.lines[0], R"({"ok":{"expiresIn":600,"retryAfter":60}})");
  auto code = server.last_code("ann@example.com");
  ASSERT_TRUE(code.has_value());

  auto second = testing::run_console(
      data.path(), {R"(["register_skyfolio", {"input":{"displayName":"Ann","email":"ann@example.com","password":"long enough","verificationCode":")" +
                        *code + R"("}}])"});
  ASSERT_EQ(second.lines.size(), 1u);
  EXPECT_NE(second.lines[0].find(R"("displayName":"Ann")"), std::string::npos) << second.lines[0];

  // Each step is a new process (async calls of one run go at once); the
  // session comes back from the file every time.
  auto step = [&](const std::string& line) {
    auto run = testing::run_console(data.path(), {line});
    return run.lines.size() == 1 ? run.lines[0] : "<" + std::to_string(run.lines.size()) + " lines>";
  };
  EXPECT_NE(step(R"(["restore_skyfolio_session", {}])").find(R"("email":"ann@example.com")"), std::string::npos);
  EXPECT_EQ(step(R"(["refresh_skyfolio_usage", {}])").rfind(R"({"ok":{"quota":)", 0), 0u);
  EXPECT_EQ(step(R"(["transcribe_voice", {"audio":[1,2,3,4],"mimeType":"audio/webm","language":"en"}])"),
            R"({"ok":"（本地转写）收到 4 字节录音"})");
  EXPECT_EQ(step(R"(["logout_skyfolio", {}])"), R"({"ok":null})");
  EXPECT_EQ(step(R"(["restore_skyfolio_session", {}])"), R"({"ok":null})");
  EXPECT_NE(step(R"(["login_skyfolio", {"input":{"email":"ann@example.com","password":"long enough"}}])")
                .find(R"("displayName":"Ann")"),
            std::string::npos);
  unsetenv("LARKPEN_CLOUD_API_BASE");
}

}  // namespace
}  // namespace larkpen::skyfolio
