/*
 * Runs a function on a thread with a chosen stack size while the caller blocks, and ends the
 * process when a start fails.
 */
#include "app/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace larkpen {

namespace {

void* run_function(void* argument) {
  (*static_cast<const std::function<void()>*>(argument))();
  return nullptr;
}

}  // namespace

Result<void> run_on_context_thread(const std::function<void()>& fn) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  // Passing the caller's fn by address is sound because pthread_join below keeps this frame alive
  // until the thread ends.
  if (error == 0) error = pthread_create(&thread, &attributes, run_function, const_cast<std::function<void()>*>(&fn));
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return make_error("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)) + " (os error " +
                      std::to_string(error) + ")");
  }
  pthread_join(thread, nullptr);
  return {};
}

void fail_start(std::string_view report) {
  std::string line(report);
  line += '\n';
  (void)!write(STDERR_FILENO, line.data(), line.size());
  // _exit skips static destructors and atexit handlers, so other running threads cannot hold up
  // the exit.
  _exit(kStartFailureExitCode);
}

}  // namespace larkpen
