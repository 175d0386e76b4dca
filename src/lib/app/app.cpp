#include "app/app.h"

#include "app/opener_scope.h"

namespace larkpen {

// Whoever asks to open an address (a link click, a sign-in page), the opener
// gets only an address in scope, in its parsed form.
App::App(AppServices services) : m_services(std::move(services)) {
  m_services.opener = scoped_opener(std::move(m_services.opener));
}

Result<std::filesystem::path> App::app_data_dir() const {
  auto roaming = TRY(m_services.app_data->roaming_dir());
  return roaming / kAppIdentifier;
}

void App::set_channel_sink(ChannelSink sink) {
  std::lock_guard<std::mutex> lock(m_sink_mutex);
  m_channel_sink = std::move(sink);
}

Result<void> App::send_channel_message(uint32_t channel, std::string message) const {
  ChannelSink sink;
  {
    std::lock_guard<std::mutex> lock(m_sink_mutex);
    sink = m_channel_sink;
  }
  if (!sink) return make_error("channel closed");
  return sink(channel, std::move(message));
}

}  // namespace larkpen
