// Where the per-user roaming application data lives.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace larkpen::platform {

class AppDataFolder {
 public:
  virtual ~AppDataFolder() = default;
  // The user's roaming application-data folder (not yet the app's own
  // folder inside it); "unknown path" when it cannot be located.
  virtual Result<std::filesystem::path> roaming_dir() const = 0;
};

}  // namespace larkpen::platform
