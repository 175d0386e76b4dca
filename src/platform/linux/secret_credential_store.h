// The credential store on this platform: the desktop's Secret Service
// (GNOME Keyring, KWallet) through libsecret, items in the default collection.
#pragma once

#include "platform/credential_store.h"

namespace larkpen::platform {

class SecretCredentialStore final : public CredentialStore {
 public:
  Result<void> check_available() override;
  Result<std::optional<std::string>> read(const CredentialEntry& entry) override;
  Result<void> write(const CredentialEntry& entry, const std::string& secret) override;
  Result<bool> remove(const CredentialEntry& entry) override;
};

}  // namespace larkpen::platform
