/*
 * Takes the first absolute path from XDG_DATA_HOME, HOME and the user's password entry, and fails
 * when none qualifies. The folder is neither created nor checked for existence.
 */
#include "platform/linux/xdg_app_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace larkpen::platform {

Result<std::filesystem::path> XdgAppDataFolder::roaming_dir() const {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') return std::filesystem::path(data_home);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    // The entry is the C library's own storage, so nothing here frees it.
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return make_error("unknown path");
  return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace larkpen::platform
