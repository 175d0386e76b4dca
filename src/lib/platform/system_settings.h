// Opens the desktop's own settings where the user allows or denies the
// microphone.
#pragma once

#include "base/result.h"

namespace larkpen::platform {

class SystemSettings {
 public:
  virtual ~SystemSettings() = default;
  // Starts the settings program and returns without waiting for it; the
  // error is the system's text when nothing could be started.
  virtual Result<void> open_microphone_settings() = 0;
};

}  // namespace larkpen::platform
