// A chosen vault in a temporary folder, with helpers to lay out files and to
// call commands with JSON arguments built from plain strings.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "support/call.h"
#include "support/test_app.h"
#include "support/vault_sandbox.h"

namespace larkpen::testing {

// Sets a file's (or a link's own) modification time in milliseconds.
inline void set_mtime_ms(const std::filesystem::path& path, int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ms / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1000000;
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class VaultFixture {
 public:
  VaultFixture() : m_root(std::filesystem::canonical(m_dir.path())) { choose(m_root); }

  App& app() { return m_app.app(); }
  TestApp& test_app() { return m_app; }
  const std::filesystem::path& root() const { return m_root; }

  Answer choose(const std::filesystem::path& folder) {
    return call(m_app.app(), "choose_vault", args({{"path", folder.native()}}));
  }
  Answer run(const std::string& name, const std::string& arguments = "{}") { return call(m_app.app(), name, arguments); }

  void write(const std::string& relative, std::string_view content) { write_text(m_root / relative, content); }
  void mkdir(const std::string& relative) { std::filesystem::create_directories(m_root / relative); }
  void link(const std::string& relative, const std::filesystem::path& target) {
    std::filesystem::create_directories((m_root / relative).parent_path());
    std::filesystem::create_symlink(target, m_root / relative);
  }

 private:
  TestApp m_app;
  TempDir m_dir;
  std::filesystem::path m_root;
};

}  // namespace larkpen::testing
