#include "app/thread_pool.h"

namespace larkpen {

ThreadPool::ThreadPool(size_t max_threads, std::chrono::milliseconds idle_lifetime)
    : m_max_threads(max_threads), m_idle_lifetime(idle_lifetime) {}

ThreadPool::~ThreadPool() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_stopping = true;
  m_wake.notify_all();
  m_all_done.wait(lock, [&] { return m_live == 0; });
  // Every thread has left work(); the ones that did not end on idle are still in the list.
  for (auto& thread : m_threads) m_ended.push_back(std::move(thread));
  m_threads.clear();
  join_ended(lock);
}

void ThreadPool::join_ended(std::unique_lock<std::mutex>& lock) {
  if (m_ended.empty()) return;
  std::vector<std::thread> ended;
  ended.swap(m_ended);
  lock.unlock();
  for (auto& thread : ended) thread.join();
  lock.lock();
}

void ThreadPool::spawn(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_tasks.push_back(std::move(task));
  if (m_idle >= m_tasks.size() || m_live >= m_max_threads) {
    m_wake.notify_one();
  } else {
    ++m_live;
    m_threads.emplace_front();
    auto self = m_threads.begin();
    *self = std::thread([this, self] { work(self); });
  }
  join_ended(lock);
}

void ThreadPool::work(std::list<std::thread>::iterator self) {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    if (m_tasks.empty()) {
      if (m_stopping) break;
      ++m_idle;
      bool woke = m_wake.wait_for(lock, m_idle_lifetime, [&] { return !m_tasks.empty() || m_stopping; });
      --m_idle;
      if (woke) continue;
      // Ending on idle: the handle goes to the ended list, where the next
      // spawn (or the destructor) joins it.
      m_ended.push_back(std::move(*self));
      m_threads.erase(self);
      break;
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
