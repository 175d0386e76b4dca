/*
 * Feeds the lines to the console through a file and collects its output from another, both in a
 * scratch directory, with the shell doing the redirection.
 */
#include "support/console.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/test_app.h"

namespace larkpen::testing {

ConsoleRun run_console(const std::filesystem::path& data_home, const std::vector<std::string>& input_lines) {
  TempDir scratch;
  auto input = scratch.path() / "input";
  auto output = scratch.path() / "output";
  {
    // The inner block closes the file, which flushes it before the child reads it.
    std::ofstream file(input);
    for (const auto& line : input_lines) file << line << '\n';
  }
  std::string command = "XDG_DATA_HOME='" + data_home.string() + "' '" LARKPEN_INVOKE_PATH "' < '" + input.string() +
                        "' > '" + output.string() + "'";
  ConsoleRun run;
  int status = std::system(command.c_str());
  // -1 stands for a run that did not exit normally.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream file(output);
  for (std::string line; std::getline(file, line);) run.lines.push_back(line);
  return run;
}

}  // namespace larkpen::testing
