// A pool that starts a thread whenever every thread is busy (up to a cap) and
// lets idle threads end, so tasks that block on the network or the disk never
// starve each other.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkpen {

class ThreadPool {
 public:
  explicit ThreadPool(size_t max_threads);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Runs what was queued, then joins every thread.
  ~ThreadPool();

  // Thread-safe.
  void spawn(std::function<void()> task);

 private:
  void work();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_all_done;
  std::deque<std::function<void()>> m_tasks;
  std::vector<std::thread> m_threads;
  size_t m_max_threads;
  size_t m_idle = 0;
  size_t m_live = 0;
  bool m_stopping = false;
};

}  // namespace larkpen
