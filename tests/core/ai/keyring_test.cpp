// The key commands against the real Secret Service. These run only inside
// the private session that run-with-keyring sets up (its own ctest entry).
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/api_keys.h"
#include "json/reader.h"
#include "platform/linux/secret_credential_store.h"
#include "standin.h"
#include "support/console.h"
#include "support/test_app.h"

namespace larkpen {
namespace {

// Exercises the key commands and the credential store against a real keyring, so what one test
// writes outlives its own objects. Every test therefore skips itself unless the environment
// variable is set, and removes the keys it saved. The store is reached in three ways: directly,
// through an App in this process, and through the console program, whose output lines are compared
// one by one.
bool in_private_keyring() { return std::getenv("LARKPEN_REAL_KEYRING") != nullptr; }

platform::CredentialEntry entry_of(const std::string& provider) {
  return {"com.larkpen.desktop.ai", provider + ".com.larkpen.desktop.ai", provider};
}

TEST(RealKeyring, StoreReadReplaceAndDelete) {
  if (!in_private_keyring()) GTEST_SKIP() << "runs under run-with-keyring";
  platform::SecretCredentialStore store;
  ASSERT_TRUE(store.check_available().ok()) << store.check_available().error().message;
  auto openai = entry_of("openai");
  auto custom = entry_of("custom");
  // Clears what an interrupted earlier run may have left. Only ok() is checked, because removing a
  // missing entry also succeeds.
  ASSERT_TRUE(store.remove(openai).ok());
  ASSERT_TRUE(store.remove(custom).ok());
  EXPECT_FALSE(store.read(openai).value().has_value());

  ASSERT_TRUE(store.write(openai, "sk-first-密钥").ok());
  ASSERT_TRUE(store.write(custom, "other").ok());
  EXPECT_EQ(store.read(openai).value(), "sk-first-密钥");
  ASSERT_TRUE(store.write(openai, "sk-second").ok());
  // The second write replaces the first, and the entry of the other provider stays as it was.
  EXPECT_EQ(store.read(openai).value(), "sk-second");
  EXPECT_EQ(store.read(custom).value(), "other");

  // The value tells whether something was removed: true the first time, false once the entry is
  // gone. Neither is an error.
  EXPECT_EQ(store.remove(openai).value(), true);
  EXPECT_EQ(store.remove(openai).value(), false);
  EXPECT_FALSE(store.read(openai).value().has_value());
  EXPECT_EQ(store.read(custom).value(), "other");
  ASSERT_TRUE(store.remove(custom).ok());
}

TEST(RealKeyring, KeyCommandsThroughTheConsole) {
  if (!in_private_keyring()) GTEST_SKIP() << "runs under run-with-keyring";
  testing::TempDir data_home;
  // Each input line is a JSON array of command and arguments, and each gets one answer line. The
  // same query stands before and after the delete, so the order matters.
  auto run = testing::run_console(data_home.path(),
                                  {R"(["save_ai_api_key", {"provider": "custom", "apiKey": "  sk-console \n"}])",
                                   R"(["has_ai_api_key", {"provider": "custom"}])",
                                   R"(["delete_ai_api_key", {"provider": "custom"}])",
                                   R"(["has_ai_api_key", {"provider": "custom"}])"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.lines, (std::vector<std::string>{R"({"ok":null})", R"({"ok":true})", R"({"ok":null})",
                                                 R"({"ok":false})"}));
}

TEST(RealKeyring, SavedKeyIsTheTrimmedText) {
  if (!in_private_keyring()) GTEST_SKIP() << "runs under run-with-keyring";
  AppServices services;
  services.credentials = std::make_unique<platform::SecretCredentialStore>();
  // The services move into the App, so the check below opens a second store; finding the key there
  // shows it reached the keyring and not just an object in memory.
  App app(std::move(services));
  ASSERT_TRUE(ai::save_ai_api_key(app, "openai", "\t sk-trim \r\n").ok());
  platform::SecretCredentialStore store;
  EXPECT_EQ(store.read(entry_of("openai")).value(), "sk-trim");
  EXPECT_EQ(ai::has_ai_api_key(app, "openai").value(), true);
  ASSERT_TRUE(ai::delete_ai_api_key(app, "openai").ok());
  EXPECT_EQ(ai::has_ai_api_key(app, "openai").value(), false);
}

TEST(RealKeyring, StreamThroughTheConsoleToTheLocalEndpoint) {
  if (!in_private_keyring()) GTEST_SKIP() << "runs under run-with-keyring";
  standin::Server server;
  ASSERT_GT(server.start(), 0);
  testing::TempDir data_home;
  // The server's origin is known only after start(), so the command is put together at run time.
  std::string stream = R"(["stream_ai_response", {"requestId": "c", "onEvent": "__CHANNEL__:5", "request": )"
                       R"({"provider": "custom", "baseUrl": ")" + server.origin() + R"(/v1/", "payload": {"input": "hi"}}}])";
  auto run = testing::run_console(data_home.path(),
                                  {R"(["save_ai_api_key", {"provider": "custom", "apiKey": "sk-console"}])", stream});
  // Five is the least a good run prints: the save answer, started, one delta, completed and the
  // final answer.
  ASSERT_GE(run.lines.size(), 5u);
  EXPECT_EQ(run.lines.front(), R"({"ok":null})");
  EXPECT_EQ(run.lines[1], R"({"channel":5,"message":{"type":"started"}})");
  // Deltas in order, then completed, then the answer.
  std::string text;
  size_t i = 2;
  for (; i < run.lines.size(); ++i) {
    auto line = json::parse(run.lines[i]).value();
    const json::Value* message = line.find("message");
    if (message == nullptr || message->find("type")->as_string() != "delta") break;
    text += message->find("text")->as_string();
  }
  EXPECT_EQ(text, "（本地模型）你说：hi");
  // Both line i and line i + 1 are read next, so both must exist.
  ASSERT_LT(i + 1, run.lines.size());
  auto completed = json::parse(run.lines[i]).value();
  EXPECT_EQ(completed.find("message")->find("type")->as_string(), "completed");
  EXPECT_EQ(run.lines[i + 1], R"({"ok":null})");
  // Nothing may follow the answer.
  EXPECT_EQ(i + 2, run.lines.size());
  ASSERT_FALSE(server.requests().empty());
  // Shows that the key saved by the first command is the one the stream sent.
  EXPECT_EQ(server.requests().back().header("authorization"), "Bearer sk-console");
}

}  // namespace
}  // namespace larkpen
