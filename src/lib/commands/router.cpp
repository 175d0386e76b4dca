#include "commands/router.h"

#include <exception>

namespace larkpen {

namespace {

// Nothing that escapes a body may take the process down; it becomes the
// call's error answer instead.
template <typename Run>
auto guarded(const CommandRow& row, Run run) -> decltype(run()) {
  try {
    return run();
  } catch (const std::exception& e) {
    return Answer::failure(std::string("command ") + std::string(row.name) + " failed: " + e.what());
  } catch (...) {
    return Answer::failure(std::string("command ") + std::string(row.name) + " failed");
  }
}

Answer run_guarded(const CommandRow& row, App& app, const Arguments& arguments, CallBodies& bodies) {
  return guarded(row, [&] { return row.run(app, arguments, bodies); });
}

// Takes the call's arguments now and runs the body after the ordered calls before it.
void run_ordered(const CommandRow& row, App& app, PageCall& call) {
  Prepared prepared = guarded(row, [&] { return row.prepare(app, call.arguments, call.bodies); });
  if (auto* answer = std::get_if<Answer>(&prepared)) return call.respond(std::move(*answer));
  app.runtime().spawn_ordered([&row, body = std::get<std::function<Answer()>>(std::move(prepared)),
                               respond = std::move(call.respond)] { respond(guarded(row, body)); });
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
  if (row->runs == Runs::Ordered) {
    run_ordered(*row, app, call);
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
