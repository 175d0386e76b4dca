#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "app/thread_pool.h"

namespace larkpen {
namespace {

using namespace std::chrono_literals;

size_t live_threads() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

// The process's whole mapped address space (VmSize).
size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

bool wait_until(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A burst after an idle pause starts a new thread; the one that ended on
// idle must be joined, or every pause leaves its stack (8 MiB) mapped.
TEST(ThreadPool, ThreadsThatEndOnIdleLeaveNothingMapped) {
  ThreadPool pool(4, 2ms);
  const size_t threads_at_start = live_threads();
  auto burst_then_idle = [&] {
    std::promise<void> ran;
    pool.spawn([&] { ran.set_value(); });
    ran.get_future().wait();
    ASSERT_TRUE(wait_until([&] { return live_threads() <= threads_at_start; })) << "the idle thread never ended";
  };
  burst_then_idle();
  const size_t mapped_before = mapped_bytes();
  for (int cycle = 0; cycle < 100; ++cycle) burst_then_idle();
  const size_t grown = mapped_bytes() > mapped_before ? mapped_bytes() - mapped_before : 0;
  EXPECT_LT(grown, size_t(32) << 20) << "100 idle cycles grew the mapped size by " << (grown >> 20) << " MiB";
}

TEST(ThreadPool, RunsEveryQueuedTaskBeforeItIsDestroyed) {
  std::atomic<int> ran{0};
  {
    ThreadPool pool(2, 1ms);
    for (int i = 0; i < 50; ++i) pool.spawn([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace larkpen
