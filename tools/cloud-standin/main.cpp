// cloud-standin: serves the stand-in cloud on 127.0.0.1 until stopped.
//   cloud-standin [--port N]
// Prints "listening on http://127.0.0.1:N/api" once ready; mailed
// verification codes are printed instead of sent.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "standin.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: cloud-standin [--port N]\n";
      return 2;
    }
  }
  larkpen::standin::Server server(&std::cout);
  if (server.start(port) < 0) {
    std::cerr << "cloud-standin: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  server.log("listening on " + server.api_base());
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  while (g_stop == 0) pause();
  server.stop();
  return 0;
}
