// The headless command console: the same router and command table as the
// window, driven by lines on standard input.
//
//   larkpen-invoke                 reads ["name", {args}] lines until EOF
//   larkpen-invoke NAME 'ARGS'     runs one call; exit code 1 if it failed
//   larkpen-invoke --describe      prints the command table as JSON: each
//                                  command's name, sync or async, and its
//                                  argument keys and kinds
//
// Each answer is one line, {"ok":value} or {"error":"text"}; a channel message
// is a line {"channel":N,"message":value} printed before its call's answer.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.h"
#include "assembly/command_table.h"
#include "commands/describe.h"
#include "commands/router.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/linux/linux_services.h"

namespace {

using namespace larkpen;

class Console {
 public:
  Console() : m_app(platform::linux_services()) {
    // The flag keeps a wake-up that comes while the loop is draining, so the
    // loop never waits for work that is already queued.
    m_app.runtime().main_queue().set_waker([this] {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work_posted = true;
      }
      m_wake.notify_one();
    });
    m_app.set_channel_sink([this](uint32_t channel, std::string message) -> Result<void> {
      m_app.runtime().main_queue().post([channel, message = std::move(message)] {
        print({"{\"channel\":", std::to_string(channel), ",\"message\":", message, "}"});
      });
      return {};
    });
  }

  // Main thread: runs the call; its answer is printed from the main queue.
  void call(std::string name, json::Value arguments) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_outstanding;
    }
    PageCall page_call{std::move(name), std::move(arguments), [this](Answer answer) {
                         m_app.runtime().main_queue().post([this, answer = std::move(answer)] { finish(answer); });
                       }};
    if (!dispatch_command(command_table(), m_app, page_call)) {
      page_call.respond(Answer::failure(not_found_message(page_call.name)));
    }
  }

  void call_line(const std::string& line) {
    auto parsed = json::parse(line);
    if (!parsed.ok()) return report_bad_line(parsed.error().message);
    const auto& value = parsed.value();
    if (!value.is_array() || value.array_size() < 1 || value.array_size() > 2 || !value.as_array()[0].is_string()) {
      return report_bad_line("expected [\"command_name\", {arguments}]");
    }
    const auto& items = value.as_array();
    call(items[0].as_string(), items.size() == 2 ? items[1] : json::Value(json::Object{}));
  }

  // Thread-safe: the line runs on the main thread, where the window would
  // deliver page calls too.
  void post_line(std::string line) {
    m_app.runtime().main_queue().post([this, line = std::move(line)] { call_line(line); });
  }

  void end_input() {
    // Posted, so it counts only after every line before it has been called.
    m_app.runtime().main_queue().post([this] {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_input_done = true;
    });
  }

  // Main thread: runs posted work until the input ended and every call answered.
  void run_until_done() {
    while (true) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work_posted = false;
      }
      m_app.runtime().main_queue().drain();
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_input_done && m_outstanding == 0) return;
      m_wake.wait(lock, [&] { return m_work_posted; });
    }
  }

  bool any_failed() const { return m_any_failed; }

 private:
  // The line's pieces go out one after the other, so a long answer is never
  // copied into a line of its own first.
  static void print(std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) std::fwrite(piece.data(), 1, piece.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  // Answered through the queue like a call, so lines keep their order.
  void report_bad_line(const std::string& message) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_outstanding;
    }
    m_app.runtime().main_queue().post([this, message] { finish(Answer::failure(message)); });
  }

  void finish(const Answer& answer) {
    if (answer.ok) {
      print({"{\"ok\":", answer.text, "}"});
    } else {
      std::string quoted;
      json::append_quoted(quoted, answer.text);
      print({"{\"error\":", quoted, "}"});
      m_any_failed = true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_outstanding;
  }

  App m_app;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_work_posted = false;
  size_t m_outstanding = 0;
  bool m_input_done = false;
  bool m_any_failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::cerr << "usage: larkpen-invoke [NAME [ARGS_JSON]] | --describe\n";
    return 2;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--describe") {
    std::cout << describe_commands(command_table()) << std::flush;
    return 0;
  }
  Console console;
  if (argc >= 2) {
    auto arguments = json::parse(argc == 3 ? argv[2] : "{}");
    if (!arguments.ok()) {
      std::cerr << "arguments are not JSON: " << arguments.error().message << '\n';
      return 2;
    }
    console.call(argv[1], std::move(arguments).value());
    console.end_input();
  } else {
    std::thread([&console] {
      std::string line;
      while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) console.post_line(line);
      }
      console.end_input();
    }).detach();
  }
  console.run_until_done();
  std::fflush(stdout);
  // Tasks still running end with the process, as in the window.
  _exit(argc >= 2 && console.any_failed() ? 1 : 0);
}
