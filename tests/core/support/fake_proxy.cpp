/*
 * One background thread accepts connections one after another, records the first line of each
 * request and sends a fixed reply. The constructor has the port ready before it returns, so
 * address() can be used at once. The recorded lines are shared with the test's thread under
 * m_mutex.
 */
#include "support/fake_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace larkpen::testing {

FakeProxy::FakeProxy() {
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  address.sin_port = 0;
  bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(m_listener, 16);
  socklen_t size = sizeof address;
  getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { serve(); });
}

// The order matters: serve() uses the listener until it has seen m_stop, so the socket is closed
// only after the join.
FakeProxy::~FakeProxy() {
  m_stop = true;
  m_thread.join();
  close(m_listener);
}

std::vector<std::string> FakeProxy::request_lines() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lines;
}

void FakeProxy::serve() {
  while (!m_stop) {
    pollfd waiting{m_listener, POLLIN, 0};
    // The 50 ms timeout bounds how long the destructor waits for an idle thread.
    if (poll(&waiting, 1, 50) <= 0) continue;
    int connection = accept(m_listener, nullptr, nullptr);
    if (connection < 0) continue;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd readable{connection, POLLIN, 0};
      if (poll(&readable, 1, 2000) <= 0) break;
      ssize_t n = read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Without a CR LF, find gives npos and the whole head is recorded, even an empty one.
      m_lines.push_back(head.substr(0, head.find("\r\n")));
    }
    // A tunnel request is refused; a plain one gets a small reply.
    std::string reply = head.rfind("CONNECT ", 0) == 0
                            ? "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"
                            : "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied";
    (void)!write(connection, reply.data(), reply.size());
    close(connection);
  }
}

}  // namespace larkpen::testing
