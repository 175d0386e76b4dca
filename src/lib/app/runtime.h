// The asynchronous runtime: a pool for command tasks, a pool for blocking
// work (the vault walks and the reading of notes), and the one queue onto
// the main thread.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <deque>

#include "app/thread_pool.h"

namespace larkpen {

// One FIFO of work for the main thread. Answers and channel messages go
// through it, so a call's messages always reach the page before its answer.
class MainQueue {
 public:
  // Thread-safe. The waker is called after each post so the owner of the
  // main loop can schedule a drain.
  void post(std::function<void()> work);
  void set_waker(std::function<void()> waker);
  // Main thread only: runs everything posted so far, in order.
  void drain();

 private:
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_items;
  std::function<void()> m_waker;
};

// Tasks that run one after another in the order they were posted, on a
// thread of a pool, so work that must keep its order leaves the main thread.
class OrderedQueue {
 public:
  explicit OrderedQueue(ThreadPool& pool) : m_pool(pool) {}
  // Thread-safe.
  void post(std::function<void()> task);

 private:
  void drain();

  ThreadPool& m_pool;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
  bool m_running = false;
};

class Runtime {
 public:
  Runtime();

  // Thread-safe: runs task on a worker of the command pool.
  void spawn(std::function<void()> task) { m_workers.spawn(std::move(task)); }

  // Runs fn on the blocking pool and waits for its result.
  template <typename Fn>
  auto run_blocking(Fn fn) -> decltype(fn()) {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    m_blocking.spawn([task] { (*task)(); });
    return future.get();
  }

  // Thread-safe: starts task on the blocking pool without waiting for it.
  void spawn_blocking(std::function<void()> task) { m_blocking.spawn(std::move(task)); }

  // Thread-safe: runs task on the blocking pool after every task posted here
  // before it has ended.
  void spawn_ordered(std::function<void()> task) { m_ordered.post(std::move(task)); }

  MainQueue& main_queue() { return m_main_queue; }

 private:
  MainQueue m_main_queue;
  // Before the pool it runs on, so it outlives the pool's threads, which the
  // pool joins when it goes.
  OrderedQueue m_ordered{m_blocking};
  // The blocking pool is declared after the workers so that it outlives them
  // while a worker still waits on it during shut-down.
  ThreadPool m_blocking;
  ThreadPool m_workers;
};

}  // namespace larkpen
