/*
 * Starts the first settings program that can be executed and spawned, going through the candidates
 * in order. When none starts, the answer is the last spawn error, or ENOENT if no spawn was tried.
 */
#include "platform/linux/desktop_settings.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace larkpen::platform {

namespace {

// ENOENT, for instance, gives "No such file or directory (os error 2)" in the C locale.
std::string system_error_text(int errnum) { return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")"; }

}  // namespace

DesktopSettings::DesktopSettings()
    : m_candidates{{"/usr/bin/gnome-control-center", {"privacy"}},
                   {"/usr/bin/systemsettings", {"kcm_pulseaudio"}},
                   {"/usr/bin/pavucontrol", {"--tab=4"}}} {
#ifdef LARKPEN_DEV_OVERRIDES
  if (const char* log = std::getenv("LARKPEN_OPENER_LOG")) m_log_path = log;
#endif
}

Result<void> DesktopSettings::open_microphone_settings() {
  if (!m_log_path.empty()) {
    std::ofstream log(m_log_path, std::ios::app);
    log << "microphone-settings\n";
    // A failed open is caught here too, since the stream stays in its failed state.
    if (!log) return make_error("failed to write the opener log");
    return {};
  }
  int last_error = ENOENT;
  for (const auto& program : m_candidates) {
    if (program.path.empty() || program.path.front() != '/' || access(program.path.c_str(), X_OK) != 0) continue;
    std::vector<char*> argv;
    // posix_spawn takes non-const pointers but does not change the strings, which stay owned by
    // m_candidates.
    argv.push_back(const_cast<char*>(program.path.c_str()));
    for (const auto& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value; errno is not the place to look.
    int failed = posix_spawn(&pid, program.path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
      last_error = failed;
      continue;
    }
    // Not waited for by the caller; reaped here so no zombie stays behind.
    std::thread([pid] {
      // pid is captured by value because this thread outlives the call.
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return {};
  }
  return make_error(system_error_text(last_error));
}

}  // namespace larkpen::platform
