// A pool that starts a thread whenever every thread is busy (up to a cap) and
// lets idle threads end, so tasks that block on the network or the disk never
// starve each other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace larkpen {

class ThreadPool {
 public:
  static constexpr std::chrono::milliseconds kIdleLifetime = std::chrono::seconds(10);

  // A thread that found no task for idle_lifetime ends; only tests shorten it.
  explicit ThreadPool(size_t max_threads, std::chrono::milliseconds idle_lifetime = kIdleLifetime);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Runs what was queued, then joins every thread.
  ~ThreadPool();

  // Thread-safe.
  void spawn(std::function<void()> task);

 private:
  void work(std::list<std::thread>::iterator self);
  // Joins the threads that ended on their own, outside the lock: until it is
  // joined, an ended thread keeps its whole stack mapped.
  void join_ended(std::unique_lock<std::mutex>& lock);

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_all_done;
  std::deque<std::function<void()>> m_tasks;
  std::list<std::thread> m_threads;  // a list, so a thread can hand its own handle over
  std::vector<std::thread> m_ended;
  size_t m_max_threads;
  std::chrono::milliseconds m_idle_lifetime;
  size_t m_idle = 0;
  size_t m_live = 0;
  bool m_stopping = false;
};

}  // namespace larkpen
