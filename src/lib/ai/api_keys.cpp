/*
 * Checks for, stores and deletes a provider's key, each time through the credential entry that
 * ai_key_entry opens, so a provider without keys or an unreachable store fails before any read,
 * write or removal.
 */
#include "ai/api_keys.h"

#include "ai/providers.h"
#include "text/text.h"

namespace larkpen::ai {

Result<bool> has_ai_api_key(App& app, const std::string& provider) {
  auto key = TRY(ai_key_entry(app, provider));
  auto stored = key.store->read(key.entry);
  if (!stored.ok()) return with_prefix("读取系统凭据库失败: ", stored.error());
  // An entry that holds an empty string counts as no key, just like a missing entry.
  return stored->has_value() && !(*stored)->empty();
}

Result<void> save_ai_api_key(App& app, const std::string& provider, const std::string& api_key) {
  std::string_view trimmed = trim_white_space(api_key);
  if (trimmed.empty()) return make_error("API Key 不能为空");
  auto key = TRY(ai_key_entry(app, provider));
  // This looks at the trimmed text, so only control characters left after trimming, such as a line
  // break in the middle of the key, are refused.
  if (has_control_characters(trimmed)) return make_error(std::string(kKeyControlCharacters));
  // Keys must fit the smallest store the app runs on, so a saved key never
  // becomes unreadable after a move between systems.
  if (utf8_to_utf16(trimmed).size() > platform::kMaxSecretUtf16Units) {
    return make_error("保存到系统凭据库失败: API Key 超过 " + std::to_string(platform::kMaxSecretUtf16Units) +
                      " 个 UTF-16 字符的存储上限");
  }
  auto written = key.store->write(key.entry, std::string(trimmed));
  if (!written.ok()) return with_prefix("保存到系统凭据库失败: ", written.error());
  return {};
}

Result<void> delete_ai_api_key(App& app, const std::string& provider) {
  auto key = TRY(ai_key_entry(app, provider));
  auto removed = key.store->remove(key.entry);
  if (!removed.ok()) return with_prefix("删除系统凭据失败: ", removed.error());
  return {};
}

}  // namespace larkpen::ai
