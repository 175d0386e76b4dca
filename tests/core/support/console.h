// Runs the command console as a child process with the given input lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace larkpen::testing {

struct ConsoleRun {
  int exit_code = -1;
  std::vector<std::string> lines;  // what it printed, one entry per line
};

// XDG_DATA_HOME points at data_home, so the console's app data stays there.
ConsoleRun run_console(const std::filesystem::path& data_home, const std::vector<std::string>& input_lines);

}  // namespace larkpen::testing
