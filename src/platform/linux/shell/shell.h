// The desktop shell: start-up, the one window with its web view showing the
// embedded front end, and the page bridge that carries calls into the command
// router. The product and the shell's test program both start through run_app,
// each with its own command table and platform services.
#pragma once

#include <span>

#include "app/app.h"
#include "app/context.h"
#include "commands/command.h"

namespace larkpen::shell {

struct Startup {
  std::span<const CommandRow> commands;
  std::span<const EmbeddedAsset> assets;
  WindowIcon icon;
  AppServices services;  // platform::linux_services() in the product
};

// Runs the application until its window is gone; never returns. Exit code 0
// when the window closed, 101 when the start failed.
[[noreturn]] void run_app(int argc, char** argv, Startup startup);

}  // namespace larkpen::shell
