// The roaming application-data folder on this platform: $XDG_DATA_HOME, or
// ~/.local/share when it is unset or not absolute.
#pragma once

#include "platform/app_data.h"

namespace larkpen::platform {

class XdgAppDataFolder final : public AppDataFolder {
 public:
  Result<std::filesystem::path> roaming_dir() const override;
};

}  // namespace larkpen::platform
