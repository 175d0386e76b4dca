// The system opener with a stand-in xdg-open on PATH: it waits for the
// program's answer, so a browser that could not be started is an error.
#include "platform/linux/system_opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_app.h"
#include "support/vault_sandbox.h"

namespace larkpen::platform {
namespace {

namespace fs = std::filesystem;

class SystemOpenerTest : public ::testing::Test {
 protected:
  SystemOpenerTest() : m_path(std::getenv("PATH") ? std::getenv("PATH") : "") {
    unsetenv("LARKPEN_OPENER_LOG");
    setenv("PATH", m_bin.path().c_str(), 1);
  }
  ~SystemOpenerTest() override { setenv("PATH", m_path.c_str(), 1); }

  // An xdg-open that records its arguments, then runs the given commands.
  void stand_in(const std::string& commands) {
    fs::path program = m_bin.path() / "xdg-open";
    testing::write_text(program, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + seen().string() + "\"\n" + commands + "\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  fs::path seen() const { return m_bin.path() / "seen"; }

 private:
  testing::TempDir m_bin;
  std::string m_path;
};

TEST_F(SystemOpenerTest, AnswersWhatXdgOpenAnswered) {
  const std::pair<const char*, const char*> cases[] = {
      {"exit 0", ""},
      {"exit 3", "xdg-open exited with status 3"},
      {"kill -KILL $$", "xdg-open was stopped by signal 9"},
  };
  const std::string url = "https://accounts.example/o/oauth2/v2/auth?a=1&b='x y'";
  for (const auto& [commands, error] : cases) {
    stand_in(commands);
    auto opened = SystemOpener().open_url(url);
    EXPECT_EQ(opened.ok() ? "" : opened.error().message, error) << commands;
    // The address is its one argument, as given.
    EXPECT_EQ(testing::read_text(seen()), "1|" + url + "|") << commands;
  }
}

// Without a desktop to hand the address to, xdg-open runs the browser and
// stays: once the wait is over that counts as opened. The stand-in stays
// until the test lets it go (or a minute has passed), so the open answered
// while it ran however slowly the machine runs either.
TEST_F(SystemOpenerTest, AnXdgOpenThatStaysCountsAsOpened) {
  const std::string go = (seen().parent_path() / "go").string();
  const std::string ended = (seen().parent_path() / "ended").string();
  stand_in("i=0\nwhile [ ! -e '" + go + "' ] && [ $i -lt 1200 ]; do /bin/sleep 0.05; i=$((i + 1)); done\n: > '" + ended +
           "'");
  EXPECT_TRUE(SystemOpener(std::chrono::milliseconds(200)).open_url("https://example.com/").ok());
  EXPECT_FALSE(fs::exists(ended)) << "the open waited for xdg-open to end";
  testing::write_text(go, "");
  // Its folder goes with the test: a wait that bounds a hang only.
  for (int i = 0; i < 6000 && !fs::exists(ended); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(SystemOpenerTest, AMissingXdgOpenIsTheError) {
  auto opened = SystemOpener().open_url("https://example.com/");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace larkpen::platform
