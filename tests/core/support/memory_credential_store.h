// A credential store in memory for tests, with switches that make each
// operation fail the way the system store can.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "platform/credential_store.h"

namespace larkpen::testing {

class MemoryCredentialStore final : public platform::CredentialStore {
 public:
  Result<void> check_available() override;
  Result<std::optional<std::string>> read(const platform::CredentialEntry& entry) override;
  Result<void> write(const platform::CredentialEntry& entry, const std::string& secret) override;
  Result<bool> remove(const platform::CredentialEntry& entry) override;

  // The store's own error text for each operation; empty means it works.
  void fail_available(std::string text);
  void fail_read(std::string text);
  void fail_write(std::string text);
  void fail_remove(std::string text);

  // What another program might have left under these names.
  void put(const platform::CredentialEntry& entry, std::string secret);
  std::optional<std::string> secret(const platform::CredentialEntry& entry) const;
  size_t size() const;

 private:
  using Key = std::tuple<std::string, std::string, std::string>;
  static Key key(const platform::CredentialEntry& entry) { return {entry.service, entry.target, entry.user}; }

  mutable std::mutex m_mutex;
  std::map<Key, std::string> m_items;
  std::string m_available_error;
  std::string m_read_error;
  std::string m_write_error;
  std::string m_remove_error;
};

}  // namespace larkpen::testing
