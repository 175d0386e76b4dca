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

SystemOpener::SystemOpener() {
#ifdef LARKPEN_DEV_OVERRIDES
  if (const char* log = std::getenv("LARKPEN_OPENER_LOG")) m_log_path = log;
#endif
}

Result<void> SystemOpener::open_url(const std::string& url) {
  if (!m_log_path.empty()) {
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
  if (error != 0) return make_error(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
  // xdg-open returns once the handler started; reap it without blocking the caller.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

}  // namespace larkpen::platform
