// A value behind a mutex that stays broken once a holder failed while holding
// it; every later lock then answers the state's own "unavailable" message.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "base/result.h"

namespace larkpen {

template <typename T>
class BreakableLock {
 public:
  class Guard {
   public:
    Guard(Guard&&) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      // Unwinding through a holder means the value may be half-changed.
      if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions_at_start) *m_broken = true;
    }
    T& operator*() { return *m_value; }
    T* operator->() { return m_value; }

   private:
    friend class BreakableLock;
    Guard(std::unique_lock<std::mutex> lock, T* value, bool* broken)
        : m_lock(std::move(lock)), m_value(value), m_broken(broken), m_exceptions_at_start(std::uncaught_exceptions()) {}
    std::unique_lock<std::mutex> m_lock;
    T* m_value;
    bool* m_broken;
    int m_exceptions_at_start;
  };

  explicit BreakableLock(std::string broken_message, T value = T{})
      : m_value(std::move(value)), m_broken_message(std::move(broken_message)) {}

  // Thread-safe. Fails with the broken message once a holder has failed.
  Result<Guard> lock() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_broken) return make_error(m_broken_message);
    return Guard(std::move(lock), &m_value, &m_broken);
  }

 private:
  std::mutex m_mutex;
  T m_value;
  bool m_broken = false;
  std::string m_broken_message;
};

}  // namespace larkpen
