// The system's credential store: one secret text per entry, found by the
// entry's service, target name and user name.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace larkpen::platform {

struct CredentialEntry {
  std::string service;   // "com.larkpen.desktop.ai"
  std::string target;    // the provider id, a dot, the service
  std::string user;      // the provider id
};

// The largest secret an entry holds, counted in UTF-16 code units (2560
// bytes), so a key that fits here fits every store the app runs on.
inline constexpr size_t kMaxSecretUtf16Units = 1280;

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Fails with the store's own text when it cannot be reached at all.
  virtual Result<void> check_available() = 0;
  // The secret, or none when the entry does not exist. A secret that is
  // not valid UTF-8 text is a failure.
  virtual Result<std::optional<std::string>> read(const CredentialEntry& entry) = 0;
  // Creates the entry or replaces the one with the same names.
  virtual Result<void> write(const CredentialEntry& entry, const std::string& secret) = 0;
  // True when an entry was deleted, false when there was none.
  virtual Result<bool> remove(const CredentialEntry& entry) = 0;
};

}  // namespace larkpen::platform
