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
  DesktopSettings();
  explicit DesktopSettings(std::vector<SettingsProgram> candidates) : m_candidates(std::move(candidates)) {}
  Result<void> open_microphone_settings() override;

 private:
  std::vector<SettingsProgram> m_candidates;
};

}  // namespace larkpen::platform
