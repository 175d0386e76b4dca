/*
 * Pairs a lasting cancel flag with a one-shot permit, and calls the waker outside the lock so it
 * may use this object again.
 */
#include "app/states.h"

namespace larkpen {

void AiCancelSignal::cancel() {
  m_cancelled.store(true);
  notify_one();
}

void AiCancelSignal::notify_one() {
  std::function<void()> waker;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_permit = true;
    waker = m_waker;
  }
  m_condition.notify_one();
  if (waker) waker();
}

void AiCancelSignal::wait_for_cancel() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A permit from a plain notify_one ends the inner wait but not this loop.
  while (!m_cancelled.load()) {
    m_condition.wait(lock, [&] { return m_permit; });
    m_permit = false;
  }
}

void AiCancelSignal::set_waker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waker = std::move(waker);
}

}  // namespace larkpen
