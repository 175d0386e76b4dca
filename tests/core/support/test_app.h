// An App for tests: app data in a fresh temporary folder, an opener that
// records addresses, and channel messages collected in order.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/memory_credential_store.h"

namespace larkpen::testing {

// A temporary folder removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

class RecordingOpener final : public platform::Opener {
 public:
  Result<void> open_url(const std::string& url) override;
  std::vector<std::string> opened() const;
  // Every later open fails with this text (nothing is recorded).
  void fail_with(std::string text);

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_opened;
  std::string m_failure;
};

// Counts how often the microphone settings were opened; can be told to fail.
class CountingSettings final : public platform::SystemSettings {
 public:
  Result<void> open_microphone_settings() override;
  int opened() const { return m_opened.load(); }
  void fail_with(std::string text);

 private:
  std::atomic<int> m_opened{0};
  std::mutex m_mutex;
  std::string m_failure;
};

class TestApp {
 public:
  TestApp();
  App& app() { return *m_app; }
  // The roaming folder; the app's own folder is app_data_dir() inside it.
  const std::filesystem::path& roaming() const { return m_roaming.path(); }
  RecordingOpener& opener() { return *m_opener; }
  CountingSettings& settings() { return *m_settings; }
  MemoryCredentialStore& credentials() { return *m_credentials; }
  std::vector<std::pair<uint32_t, std::string>> channel_messages() const;

 private:
  TempDir m_roaming;
  RecordingOpener* m_opener = nullptr;
  CountingSettings* m_settings = nullptr;
  MemoryCredentialStore* m_credentials = nullptr;
  mutable std::mutex m_mutex;
  std::vector<std::pair<uint32_t, std::string>> m_messages;
  std::unique_ptr<App> m_app;
};

}  // namespace larkpen::testing
