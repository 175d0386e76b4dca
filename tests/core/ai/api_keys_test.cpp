// The three key commands against the in-memory credential store.
#include <gtest/gtest.h>

#include "support/call.h"
#include "support/test_app.h"

namespace larkpen {
namespace {

using testing::call;

// Drives the save, has and delete commands by name with JSON arguments, then compares the answer
// text and what the in-memory store holds. Each test, and each row of the looped tables, builds
// its own TestApp, so no key carries over from one case to the next. The entry built here has to
// equal the one the commands use, or the direct lookups and seeded secrets would miss it.
platform::CredentialEntry entry_of(const std::string& provider) {
  return {"com.larkpen.desktop.ai", provider + ".com.larkpen.desktop.ai", provider};
}

// Escapes only quotes and backslashes, so a"b becomes "a\"b". Text with control characters would
// come out as invalid JSON; such keys are written as ready JSON literals instead.
std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string save_args(const std::string& provider, const std::string& key_json) {
  return "{\"provider\":" + json_text(provider) + ",\"apiKey\":" + key_json + "}";
}

TEST(AiKeys, SaveTrimsAndStoresUnderTheProviderEntry) {
  testing::TestApp t;
  // Inside the raw string \t, \n and \r are still JSON escapes; they become real white space only
  // when the arguments are parsed, and the trim comes after that.
  auto saved = call(t.app(), "save_ai_api_key", save_args("openai", R"(" \t\nsk-123\r\n ")"));
  ASSERT_TRUE(saved.ok) << saved.text;
  EXPECT_EQ(saved.text, "null");
  EXPECT_EQ(t.credentials().secret(entry_of("openai")), "sk-123");
  auto has = call(t.app(), "has_ai_api_key", R"({"provider":"openai"})");
  EXPECT_TRUE(has.ok);
  EXPECT_EQ(has.text, "true");
  // A key saved for one provider must not show up under another.
  EXPECT_EQ(call(t.app(), "has_ai_api_key", R"({"provider":"custom"})").text, "false");
  // A later save replaces the key.
  ASSERT_TRUE(call(t.app(), "save_ai_api_key", save_args("openai", R"("sk-new")")).ok);
  EXPECT_EQ(t.credentials().secret(entry_of("openai")), "sk-new");
  // Still one entry: the second save overwrote the first instead of adding to it.
  EXPECT_EQ(t.credentials().size(), 1u);
}

TEST(AiKeys, DeleteRemovesAndToleratesAMissingKey) {
  testing::TestApp t;
  ASSERT_TRUE(call(t.app(), "save_ai_api_key", save_args("custom", R"("k")")).ok);
  auto deleted = call(t.app(), "delete_ai_api_key", R"({"provider":"custom"})");
  ASSERT_TRUE(deleted.ok) << deleted.text;
  EXPECT_EQ(deleted.text, "null");
  EXPECT_EQ(call(t.app(), "has_ai_api_key", R"({"provider":"custom"})").text, "false");
  // Deleting a missing key gives the same null as a real deletion, so the answer does not tell
  // whether a key was there.
  auto again = call(t.app(), "delete_ai_api_key", R"({"provider":"custom"})");
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.text, "null");
}

TEST(AiKeys, EmptySecretStoredElsewhereCountsAsNoKey) {
  testing::TestApp t;
  // Put straight into the store, because the save command refuses an empty key and could not
  // create this state.
  t.credentials().put(entry_of("openai"), "");
  EXPECT_EQ(call(t.app(), "has_ai_api_key", R"({"provider":"openai"})").text, "false");
}

struct Refusal {
  const char* command;
  std::string args;
  const char* error;
};

TEST(AiKeys, RefusalsInTheirOrder) {
  // The empty-key check comes before the provider check: "larkpen" with a blank key gets the
  // empty-key text, and with "k" the provider text. Provider names match exactly, so "OpenAI" and
  // " openai" are refused. Control characters are refused inside the key, unlike the white space
  // at its ends, which is trimmed.
  const std::vector<Refusal> cases = {
      {"save_ai_api_key", save_args("larkpen", R"("  ")"), "API Key 不能为空"},
      {"save_ai_api_key", save_args("nope", R"("")"), "API Key 不能为空"},
      {"save_ai_api_key", save_args("larkpen", R"("k")"), "该 AI Provider 不使用 API Key"},
      {"save_ai_api_key", save_args("OpenAI", R"("k")"), "该 AI Provider 不使用 API Key"},
      {"has_ai_api_key", R"({"provider":"larkpen"})", "该 AI Provider 不使用 API Key"},
      {"has_ai_api_key", R"({"provider":"OpenAI"})", "该 AI Provider 不使用 API Key"},
      {"has_ai_api_key", R"({"provider":" openai"})", "该 AI Provider 不使用 API Key"},
      {"delete_ai_api_key", R"({"provider":"larkpen"})", "该 AI Provider 不使用 API Key"},
      {"save_ai_api_key", save_args("openai", R"("sk-1\r\nX-Injected: 1")"), "API Key 不能包含换行符或其他控制字符"},
      {"save_ai_api_key", save_args("openai", R"("sk\u0000x")"), "API Key 不能包含换行符或其他控制字符"},
      {"save_ai_api_key", save_args("openai", R"("sk\u007fx")"), "API Key 不能包含换行符或其他控制字符"},
      {"save_ai_api_key", save_args("openai", R"("sk\u0085x")"), "API Key 不能包含换行符或其他控制字符"},
      {"has_ai_api_key", R"({})", "invalid args `provider` for command `has_ai_api_key`: command has_ai_api_key missing required key provider"},
      {"save_ai_api_key", R"({"provider":"openai"})", "invalid args `apiKey` for command `save_ai_api_key`: command save_ai_api_key missing required key apiKey"},
  };
  for (const auto& c : cases) {
    testing::TestApp t;
    auto answer = call(t.app(), c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
    EXPECT_EQ(answer.text, c.error) << c.command << " " << c.args;
    // With a new app for each row, a size of zero shows that this very refusal wrote nothing.
    EXPECT_EQ(t.credentials().size(), 0u);
  }
}

TEST(AiKeys, LengthLimitOfTheStore) {
  testing::TestApp t;
  // All ASCII, so 1280 characters are 1280 UTF-16 units, exactly at the limit.
  std::string longest(1280, 'k');
  ASSERT_TRUE(call(t.app(), "save_ai_api_key", save_args("openai", json_text(longest))).ok);
  // A character outside the BMP takes two UTF-16 units.
  std::string too_long = std::string(1279, 'k') + "\xF0\x9F\x98\x80";
  // 1279 units plus 2 make 1281, one over the limit, although the text has only 1280 characters.
  auto refused = call(t.app(), "save_ai_api_key", save_args("openai", json_text(too_long)));
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.text.starts_with("保存到系统凭据库失败: ")) << refused.text;
  // The refused save must not cut the new key short or disturb the stored one.
  EXPECT_EQ(t.credentials().secret(entry_of("openai")), longest);
}

TEST(AiKeys, StoreFailuresCarryTheStoreText) {
  struct Case {
    const char* which;
    const char* command;
    std::string args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"available", "has_ai_api_key", R"({"provider":"openai"})", "系统凭据库不可用: no bus"},
      {"available", "save_ai_api_key", save_args("openai", R"("k")"), "系统凭据库不可用: no bus"},
      {"available", "delete_ai_api_key", R"({"provider":"openai"})", "系统凭据库不可用: no bus"},
      {"read", "has_ai_api_key", R"({"provider":"openai"})", "读取系统凭据库失败: no bus"},
      {"write", "save_ai_api_key", save_args("openai", R"("k")"), "保存到系统凭据库失败: no bus"},
      {"remove", "delete_ai_api_key", R"({"provider":"openai"})", "删除系统凭据失败: no bus"},
  };
  for (const auto& c : cases) {
    testing::TestApp t;
    // Seeded before the failure is switched on, so the last check has an earlier key to find.
    t.credentials().put(entry_of("openai"), "old");
    std::string which = c.which;
    // One kind of failure per row, so the prefix of the error shows which store step failed. The
    // three "available" rows expect the same prefix whatever the command.
    if (which == "available") t.credentials().fail_available("no bus");
    if (which == "read") t.credentials().fail_read("no bus");
    if (which == "write") t.credentials().fail_write("no bus");
    if (which == "remove") t.credentials().fail_remove("no bus");
    auto answer = call(t.app(), c.command, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, c.error) << c.which << " " << c.command;
    // A failed save or delete leaves the earlier key in place.
    EXPECT_EQ(t.credentials().secret(entry_of("openai")), "old");
  }
}

}  // namespace
}  // namespace larkpen
