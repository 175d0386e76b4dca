/*
 * Matches provider ids, opens the credential entry of those that take a key, and scans key text
 * for control characters; the hosted provider passes validation but gets no entry.
 */
#include "ai/providers.h"

#include "text/text.h"

namespace larkpen::ai {

Result<void> validate_ai_provider(std::string_view provider) {
  if (provider == "openai" || provider == "custom" || provider == kHostedProvider) return {};
  return make_error("不支持的 AI Provider");
}

Result<AiKeyEntry> ai_key_entry(App& app, std::string_view provider) {
  if (provider != "openai" && provider != "custom") return make_error("该 AI Provider 不使用 API Key");
  platform::CredentialStore* store = app.credential_store();
  if (store == nullptr) return make_error("系统凭据库不可用: 没有可用的凭据存储");
  auto available = store->check_available();
  if (!available.ok()) return with_prefix("系统凭据库不可用: ", available.error());
  std::string user(provider);
  std::string service(kAiKeyService);
  // The middle value joins both names, giving "openai.com.larkpen.desktop.ai" for "openai", so it
  // differs between providers.
  return AiKeyEntry{store, platform::CredentialEntry{service, user + "." + service, user}};
}

bool has_control_characters(std::string_view key) {
  for (size_t i = 0; i < key.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the "below 0x20" test,
    // refusing every non-ASCII key.
    auto c = static_cast<unsigned char>(key[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < key.size()) {
      auto next = static_cast<unsigned char>(key[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace larkpen::ai
