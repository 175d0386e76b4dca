/*
 * Keeps secrets in a map keyed by service, target and user, with one mutex around each operation.
 * Every store operation looks at its own error text first and returns it before touching the map,
 * so a failed write or remove leaves the items as they were. The four texts are independent:
 * fail_available does not stop a read.
 */
#include "support/memory_credential_store.h"

namespace larkpen::testing {

Result<void> MemoryCredentialStore::check_available() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_available_error.empty()) return make_error(m_available_error);
  return {};
}

// A missing entry is a success with an empty optional; an error comes back only when fail_read has
// set a text.
Result<std::optional<std::string>> MemoryCredentialStore::read(const platform::CredentialEntry& entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_read_error.empty()) return make_error(m_read_error);
  auto found = m_items.find(key(entry));
  if (found == m_items.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

Result<void> MemoryCredentialStore::write(const platform::CredentialEntry& entry, const std::string& secret) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_write_error.empty()) return make_error(m_write_error);
  // Replaces a secret already stored under the same three names.
  m_items[key(entry)] = secret;
  return {};
}

// False means there was nothing to remove, which is not an error.
Result<bool> MemoryCredentialStore::remove(const platform::CredentialEntry& entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_remove_error.empty()) return make_error(m_remove_error);
  return m_items.erase(key(entry)) > 0;
}

void MemoryCredentialStore::fail_available(std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_available_error = std::move(text);
}
void MemoryCredentialStore::fail_read(std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_read_error = std::move(text);
}
void MemoryCredentialStore::fail_write(std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_write_error = std::move(text);
}
void MemoryCredentialStore::fail_remove(std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_remove_error = std::move(text);
}

// put, secret and size ignore the error texts, so a test can arrange and inspect items while the
// store is set to fail.
void MemoryCredentialStore::put(const platform::CredentialEntry& entry, std::string secret) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_items[key(entry)] = std::move(secret);
}

std::optional<std::string> MemoryCredentialStore::secret(const platform::CredentialEntry& entry) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_items.find(key(entry));
  if (found == m_items.end()) return std::nullopt;
  return found->second;
}

size_t MemoryCredentialStore::size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_items.size();
}

}  // namespace larkpen::testing
