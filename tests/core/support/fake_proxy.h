// A loopback HTTP proxy for tests: it answers every connection with a fixed
// reply and records the first line of each request it received.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace larkpen::testing {

class FakeProxy {
 public:
  FakeProxy();
  ~FakeProxy();
  FakeProxy(const FakeProxy&) = delete;
  FakeProxy& operator=(const FakeProxy&) = delete;

  // "http://127.0.0.1:PORT"
  std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::vector<std::string> request_lines() const;

 private:
  void serve();
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace larkpen::testing
