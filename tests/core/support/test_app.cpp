#include "support/test_app.h"

#include <stdlib.h>

#include <stdexcept>

namespace larkpen::testing {

namespace {

class FixedAppData final : public platform::AppDataFolder {
 public:
  explicit FixedAppData(std::filesystem::path path) : m_path(std::move(path)) {}
  Result<std::filesystem::path> roaming_dir() const override { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "larkpen-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable buffer, and pattern holds the
  // real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload does not throw for a failed removal; an exception leaving a destructor
  // would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

void RecordingOpener::fail_with(std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failure = std::move(text);
}

Result<void> RecordingOpener::open_url(const std::string& url) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An empty text stands for success, so fail_with("") switches the failures off again.
  if (!m_failure.empty()) return make_error(m_failure);
  m_opened.push_back(url);
  return {};
}

std::vector<std::string> RecordingOpener::opened() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_opened;
}

Result<void> CountingSettings::open_microphone_settings() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_failure.empty()) return make_error(m_failure);
  ++m_opened;
  return {};
}

void CountingSettings::fail_with(std::string text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failure = std::move(text);
}

TestApp::TestApp() {
  AppServices services;
  auto settings = std::make_unique<CountingSettings>();
  // The address is taken before the move, which leaves the local pointer null.
  m_settings = settings.get();
  services.system_settings = std::move(settings);
  services.app_data = std::make_unique<FixedAppData>(m_roaming.path());
  auto opener = std::make_unique<RecordingOpener>();
  m_opener = opener.get();
  services.opener = std::move(opener);
  auto credentials = std::make_unique<MemoryCredentialStore>();
  m_credentials = credentials.get();
  services.credentials = std::move(credentials);
  m_app = std::make_unique<App>(std::move(services));
  // The sink captures this. m_app is the last member declared and so the first destroyed, while
  // the mutex and the list still exist.
  m_app->set_channel_sink([this](uint32_t channel, std::string message) -> Result<void> {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.emplace_back(channel, std::move(message));
    return {};
  });
}

std::vector<std::pair<uint32_t, std::string>> TestApp::channel_messages() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages;
}

}  // namespace larkpen::testing
