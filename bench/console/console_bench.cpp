// Times one call through the command console: a line in, its answer line out,
// one call at a time, against the same round trip through `cat` (a program
// that only echoes the line) on the same kind of pipes.
//   larkpen-bench-console CONSOLE ROUNDS
// prints "<name> median_us p99_us" for the baseline and each call, then the
// ratio of each median to the baseline's.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A child program with its standard input and output on pipes.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", args[0]);
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~Child() {
    close(m_in);
    close(m_out);
    waitpid(m_pid, nullptr, 0);
  }

  // Writes one line and reads until the next line end; the answer's text.
  std::string round_trip(const std::string& line) {
    std::string text = line + "\n";
    if (write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    std::string answer;
    char c;
    while (read(m_out, &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
};

struct Figures {
  double median_us;
  double p99_us;
};

Figures time_calls(Child& child, const std::string& line, int rounds, std::string* last_answer) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    *last_answer = child.round_trip(line);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[times.size() * 99 / 100]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: larkpen-bench-console CONSOLE ROUNDS\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[2]));
  struct Case {
    const char* name;
    std::string line;
  };
  const Case calls[] = {
      {"unknown_command", R"(["no_such_command", {}])"},
      {"cancel_ai_response", R"(["cancel_ai_response", {"requestId":"none"}])"},
  };
  std::string answer;
  Child cat({"cat"});
  Figures baseline = time_calls(cat, calls[0].line, rounds, &answer);
  std::printf("cat %.1f %.1f\n", baseline.median_us, baseline.p99_us);
  Child console({argv[1]});
  for (const auto& call : calls) {
    Figures figures = time_calls(console, call.line, rounds, &answer);
    std::printf("%s %.1f %.1f %s\n", call.name, figures.median_us, figures.p99_us, answer.c_str());
    std::printf("ratio_%s %.2f\n", call.name, figures.median_us / baseline.median_us);
  }
}
