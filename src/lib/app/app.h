// The application handle that commands receive as their "app" value: the
// shared states, the runtime and the platform services.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/runtime.h"
#include "app/states.h"
#include "base/result.h"
#include "platform/app_data.h"
#include "platform/credential_store.h"
#include "platform/opener.h"
#include "platform/system_settings.h"

namespace larkpen {

inline constexpr const char* kAppIdentifier = "com.larkpen.desktop";

// Hands one channel message (its JSON text) to the page. Thread-safe.
using ChannelSink = std::function<Result<void>(uint32_t channel, std::string message)>;

struct AppServices {
  std::unique_ptr<platform::AppDataFolder> app_data;
  std::unique_ptr<platform::Opener> opener;
  // Holds the AI API keys; none means every key operation fails as "unavailable".
  std::unique_ptr<platform::CredentialStore> credentials;
  // Opens the microphone settings; none means the command answers that nothing could be started.
  std::unique_ptr<platform::SystemSettings> system_settings;
};

// The recovery copies whose file took a moved note's name while the record
// inside still names the note's earlier path: the file's name to the note's
// path now. Kept for the run; after a restart the listing finds the notes.
struct MovedCopies {
  std::mutex mutex;
  std::map<std::string, std::string> paths;
};

class App {
 public:
  explicit App(AppServices services);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  VaultState& vault_state() { return m_vault_state; }
  AiRequestState& ai_request_state() { return m_ai_request_state; }
  GoogleLoginState& google_login_state() { return m_google_login_state; }
  Runtime& runtime() { return m_runtime; }
  MovedCopies& moved_copies() { return m_moved_copies; }
  platform::Opener& opener() { return *m_services.opener; }
  // Null when the app was started without a credential store.
  platform::CredentialStore* credential_store() { return m_services.credentials.get(); }
  platform::SystemSettings* system_settings() { return m_services.system_settings.get(); }

  // The app's own folder inside the roaming folder; not created here.
  Result<std::filesystem::path> app_data_dir() const;

  // Set by whoever shows the page (the window, the console) before calls arrive.
  void set_channel_sink(ChannelSink sink);
  Result<void> send_channel_message(uint32_t channel, std::string message) const;

 private:
  AppServices m_services;
  VaultState m_vault_state;
  AiRequestState m_ai_request_state;
  GoogleLoginState m_google_login_state;
  mutable std::mutex m_sink_mutex;
  ChannelSink m_channel_sink;
  MovedCopies m_moved_copies;
  // Last, so running tasks end before the states they use go away.
  Runtime m_runtime;
};

}  // namespace larkpen
