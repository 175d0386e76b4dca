/*
 * Holds tasks under a mutex and runs them with it released, so a task may post to its own queue.
 * An ordered queue borrows a pool thread while it has tasks; the main queue waits for its owner to
 * drain it.
 */
#include "app/runtime.h"

namespace larkpen {

namespace {
// Command tasks mostly wait on the network; these caps only bound a runaway.
constexpr size_t kMaxWorkers = 64;
constexpr size_t kMaxBlocking = 512;
}  // namespace

Runtime::Runtime() : m_blocking(kMaxBlocking), m_workers(kMaxWorkers) {}

void OrderedQueue::post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_tasks.push_back(std::move(task));
  if (m_running) return;
  m_running = true;
  m_pool.spawn([this] { drain(); });
}

void OrderedQueue::drain() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Clearing m_running under the lock post takes leaves no gap: a later post sees false and
      // spawns a new drain.
      if (m_tasks.empty()) {
        m_running = false;
        return;
      }
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
  }
}

void MainQueue::post(std::function<void()> work) {
  std::function<void()> waker;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.push_back(std::move(work));
    waker = m_waker;
  }
  if (waker) waker();
}

void MainQueue::set_waker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waker = std::move(waker);
}

void MainQueue::drain() {
  std::deque<std::function<void()>> items;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Work posted by these items waits for the next drain.
    items.swap(m_items);
  }
  for (auto& item : items) item();
}

}  // namespace larkpen
