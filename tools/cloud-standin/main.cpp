// cloud-standin: serves the stand-in cloud on 127.0.0.1 until stopped.
//   cloud-standin [--port N] [--accounts-file FILE]
// Prints "listening on http://127.0.0.1:N/api" once ready; mailed
// verification codes are printed instead of sent. Accounts, sessions and
// usage live in memory only, unless FILE keeps them across restarts.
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
  std::string accounts_file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--accounts-file" && i + 1 < argc && argv[i + 1][0] != '\0') {
      accounts_file = argv[++i];
    } else {
      std::cerr << "usage: cloud-standin [--port N] [--accounts-file FILE]\n";
      return 2;
    }
  }
  larkpen::standin::Server server(&std::cout);
  if (!accounts_file.empty()) {
    if (auto kept = server.keep_accounts_in(accounts_file); !kept.ok()) {
      std::cerr << "cloud-standin: " << kept.error().message << "\n";
      return 1;
    }
  }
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
