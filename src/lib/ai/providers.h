// The provider ids and where a provider's API key lives.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"
#include "base/result.h"
#include "platform/credential_store.h"

namespace larkpen::ai {

inline constexpr std::string_view kAiKeyService = "com.larkpen.desktop.ai";
inline constexpr std::string_view kHostedProvider = "larkpen";

// "openai", "custom" or "larkpen", compared exactly.
Result<void> validate_ai_provider(std::string_view provider);

// The opened credential entry of a provider that takes a key.
struct AiKeyEntry {
  platform::CredentialStore* store = nullptr;
  platform::CredentialEntry entry;
};

// Only "openai" and "custom" take a key; the store must be reachable.
Result<AiKeyEntry> ai_key_entry(App& app, std::string_view provider);

// A key is put into a request header as it stands, so a line break or any
// other control character in it is refused.
bool has_control_characters(std::string_view key);
inline constexpr std::string_view kKeyControlCharacters = "API Key 不能包含换行符或其他控制字符";

}  // namespace larkpen::ai
