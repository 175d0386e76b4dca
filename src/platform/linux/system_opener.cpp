/*
 * Starts xdg-open as a child process and turns its exit into a result, polling only up to the
 * answer wait. A child that outlasts the wait counts as opened and passes to a detached thread,
 * which reaps it so no zombie stays behind. A log path set at construction diverts each address to
 * that file, and no process starts.
 */
#include "platform/linux/system_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

extern char** environ;

namespace larkpen::platform {

SystemOpener::SystemOpener(std::chrono::milliseconds answer_wait) : m_answer_wait(answer_wait) {
#ifdef LARKPEN_DEV_OVERRIDES
  if (const char* log = std::getenv("LARKPEN_OPENER_LOG")) m_log_path = log;
#endif
}

namespace {

// The exit of a finished xdg-open as an outcome: 0 is success.
Result<void> exit_outcome(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // WEXITSTATUS means something only after WIFEXITED; waitpid is called without WUNTRACED, so a
  // status that is not an exit is death by a signal.
  if (WIFEXITED(status)) return make_error("xdg-open exited with status " + std::to_string(WEXITSTATUS(status)));
  return make_error("xdg-open was stopped by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace

Result<void> SystemOpener::open_url(const std::string& url) {
  if (!m_log_path.empty()) {
    // Static, so that all openers in the process share one lock and their lines cannot mix.
    static std::mutex log_mutex;
    std::lock_guard<std::mutex> lock(log_mutex);
    std::ofstream log(m_log_path, std::ios::app);
    log << url << '\n';
    if (!log) return make_error("failed to write the opener log");
    return {};
  }
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (error != 0) return make_error(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
  const auto until = std::chrono::steady_clock::now() + m_answer_wait;
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the child runs, which falls through to the deadline check; even a zero
    // wait polls once.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return exit_outcome(status);
    if (done < 0 && errno != EINTR) return {};  // reaped elsewhere: nothing more to learn
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still running: the browser it started runs on; reap it once it ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

}  // namespace larkpen::platform
