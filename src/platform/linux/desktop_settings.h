// The microphone settings on this platform: the first installed settings
// program of a known list, started by absolute path with fixed arguments
// (never through a shell or PATH), not waited for.
#pragma once

#include <string>
#include <vector>

#include "platform/system_settings.h"

namespace larkpen::platform {

struct SettingsProgram {
  std::string path;  // absolute
  std::vector<std::string> arguments;
};

class DesktopSettings final : public SystemSettings {
 public:
  // GNOME's privacy panel, KDE's audio settings, then the PulseAudio mixer.
  // A development build with LARKPEN_OPENER_LOG set appends the line
  // "microphone-settings" to that log instead, as the opener does with addresses.
  DesktopSettings();
  explicit DesktopSettings(std::vector<SettingsProgram> candidates) : m_candidates(std::move(candidates)) {}
  Result<void> open_microphone_settings() override;

 private:
  std::vector<SettingsProgram> m_candidates;
  std::string m_log_path;
};

}  // namespace larkpen::platform
