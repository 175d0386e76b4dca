#include "app/thread_pool.h"

#include <chrono>

namespace larkpen {

namespace {
constexpr auto kIdleLifetime = std::chrono::seconds(10);
}

ThreadPool::ThreadPool(size_t max_threads) : m_max_threads(max_threads) {}

ThreadPool::~ThreadPool() {
  std::vector<std::thread> threads;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    m_all_done.wait(lock, [&] { return m_live == 0; });
    threads.swap(m_threads);
  }
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
}

void ThreadPool::spawn(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tasks.push_back(std::move(task));
  if (m_idle >= m_tasks.size() || m_live >= m_max_threads) {
    m_wake.notify_one();
    return;
  }
  // Threads that ended on their own are joined here, on the next growth.
  ++m_live;
  m_threads.emplace_back([this] { work(); });
}

void ThreadPool::work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    if (m_tasks.empty()) {
      if (m_stopping) break;
      ++m_idle;
      bool woke = m_wake.wait_for(lock, kIdleLifetime, [&] { return !m_tasks.empty() || m_stopping; });
      --m_idle;
      if (!woke) break;
      continue;
    }
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --m_live;
  if (m_live == 0) m_all_done.notify_all();
}

}  // namespace larkpen
