// A chosen vault in a temporary folder, with helpers to lay out files and to
// call commands with JSON arguments built from plain strings.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "json/writer.h"
#include "support/call.h"
#include "support/test_app.h"

namespace larkpen::testing {

// {"key": "value", ...} with every value a JSON string.
inline std::string string_args(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    json::append_quoted(out, key);
    out += ':';
    json::append_quoted(out, value);
  }
  return out + "}";
}

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    return call(m_app.app(), "choose_vault", string_args({{"path", folder.native()}}));
  }
  Answer run(const std::string& name, const std::string& arguments = "{}") { return call(m_app.app(), name, arguments); }

  void write(const std::string& relative, std::string_view content) { write_file(m_root / relative, content); }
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
