/*
 * Checks how the microphone settings opener picks from an ordered list of programs, what it
 * answers when none can start, and how a log file takes the program's place.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop_settings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace larkpen::platform {
namespace {

TEST(DesktopSettingsTest, StartsTheFirstInstalledProgramByItsAbsolutePath) {
  // The missing file and the name without an absolute path are both passed over, which leaves
  // /bin/true.
  DesktopSettings settings({{"/nonexistent/settings", {}}, {"relative-name", {}}, {"/bin/true", {"privacy"}}});
  EXPECT_TRUE(settings.open_microphone_settings().ok());
}

TEST(DesktopSettingsTest, WithoutAProgramAnswersTheSystemsText) {
  DesktopSettings settings(std::vector<SettingsProgram>{{"/nonexistent/settings", {}}});
  auto opened = settings.open_microphone_settings();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, "No such file or directory (os error 2)");
}

#ifdef LARKPEN_DEV_OVERRIDES
TEST(DesktopSettingsTest, ADevelopmentBuildWithAnOpenerLogWritesToTheLogInstead) {
  auto log = std::filesystem::temp_directory_path() / ("settings-log-" + std::to_string(getpid()));
  std::filesystem::remove(log);
  setenv("LARKPEN_OPENER_LOG", log.c_str(), 1);
  DesktopSettings settings;
  // Unset before the open, so the log path must have been taken when the object was constructed.
  unsetenv("LARKPEN_OPENER_LOG");
  ASSERT_TRUE(settings.open_microphone_settings().ok());
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "microphone-settings\n");
  std::filesystem::remove(log);
}
#endif

}  // namespace
}  // namespace larkpen::platform
