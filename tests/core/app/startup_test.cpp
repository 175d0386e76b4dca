/*
 * Checks the stack size of the thread that startup runs its work on, and what a failed start
 * prints and returns. The failure ends its process, so it runs in a forked child whose stderr goes
 * into a pipe.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/startup.h"

namespace larkpen {
namespace {

TEST(Startup, TheContextThreadHasAnEightMebibyteStack) {
  size_t stack_size = 0;
  auto result = run_on_context_thread([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(result.ok());
  EXPECT_GE(stack_size, kContextThreadStack);
}

TEST(Startup, AFailedStartReportsOneLineAndExitsWith101) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], STDERR_FILENO);
    fail_start("error while running Larkpen: no display");
  }
  // While the parent holds a write end, read would never see end of file, and a child that printed
  // nothing would hang the test.
  close(pipe_ends[1]);
  char buffer[256] = {};
  ssize_t length = read(pipe_ends[0], buffer, sizeof buffer - 1);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(length, 0))),
            "error while running Larkpen: no display\n");
}

}  // namespace
}  // namespace larkpen
