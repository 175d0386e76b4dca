#include "commands/router.h"

#include <exception>

namespace larkpen {

namespace {

// Nothing that escapes a body may take the process down; it becomes the
// call's error answer instead.
Answer run_guarded(const CommandRow& row, App& app, const Arguments& arguments, CallBodies& bodies) {
  try {
    return row.run(app, arguments, bodies);
  } catch (const std::exception& e) {
    return Answer::failure(std::string("command ") + std::string(row.name) + " failed: " + e.what());
  } catch (...) {
    return Answer::failure(std::string("command ") + std::string(row.name) + " failed");
  }
}

}  // namespace

std::string not_found_message(std::string_view name) { return "Command " + std::string(name) + " not found"; }

bool dispatch_command(std::span<const CommandRow> table, App& app, PageCall& call) {
  const CommandRow* row = nullptr;
  for (const auto& candidate : table) {
    if (candidate.name == call.name) {
      row = &candidate;
      break;
    }
  }
  if (row == nullptr) return false;
  if (row->runs == Runs::Sync) {
    call.respond(run_guarded(*row, app, call.arguments, call.bodies));
    return true;
  }
  // The task takes the call's arguments and bodies over; they go when it ends.
  app.runtime().spawn([row, &app, arguments = std::move(call.arguments), bodies = std::move(call.bodies),
                       respond = std::move(call.respond)]() mutable {
    respond(run_guarded(*row, app, arguments, bodies));
  });
  return true;
}

}  // namespace larkpen
