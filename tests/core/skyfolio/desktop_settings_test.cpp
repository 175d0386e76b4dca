#include <gtest/gtest.h>

#include "platform/linux/desktop_settings.h"

namespace larkpen::platform {
namespace {

TEST(DesktopSettingsTest, StartsTheFirstInstalledProgramByItsAbsolutePath) {
  DesktopSettings settings({{"/nonexistent/settings", {}}, {"relative-name", {}}, {"/bin/true", {"privacy"}}});
  EXPECT_TRUE(settings.open_microphone_settings().ok());
}

TEST(DesktopSettingsTest, WithoutAProgramAnswersTheSystemsText) {
  DesktopSettings settings(std::vector<SettingsProgram>{{"/nonexistent/settings", {}}});
  auto opened = settings.open_microphone_settings();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace larkpen::platform
