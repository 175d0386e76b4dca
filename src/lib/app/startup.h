// Pieces of start-up that do not need the window: the context thread with its
// large stack and the reports of a failed start (exit code 101).
#pragma once

#include <functional>
#include <string_view>

#include "base/result.h"

namespace larkpen {

inline constexpr int kStartFailureExitCode = 101;
inline constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs fn on a new thread with an 8 MiB stack and waits for it to end. Fails
// with "unable to create thread with 8MiB stack: …" when the thread cannot start.
Result<void> run_on_context_thread(const std::function<void()>& fn);

// Writes the report of a failed start as one line on the error stream and ends
// the process with exit code 101.
[[noreturn]] void fail_start(std::string_view report);

}  // namespace larkpen
