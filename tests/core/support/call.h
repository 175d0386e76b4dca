// Runs one page call through the router and waits for its answer.
#pragma once

#include <future>
#include <span>
#include <string>

#include "assembly/command_table.h"
#include "commands/router.h"
#include "json/reader.h"

namespace larkpen::testing {

// Arguments are JSON text; an unknown name answers the not-found text.
inline Answer call(App& app, std::span<const CommandRow> table, const std::string& name,
                   const std::string& arguments_json = "{}") {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  auto arguments = json::parse(arguments_json);
  if (!arguments.ok()) return Answer::failure("test arguments are not JSON: " + arguments.error().message);
  PageCall page_call{name, std::move(arguments).value(), [promise](Answer answer) { promise->set_value(std::move(answer)); }};
  if (!dispatch_command(table, app, page_call)) return Answer::failure(not_found_message(name));
  return future.get();
}

inline Answer call(App& app, const std::string& name, const std::string& arguments_json = "{}") {
  return call(app, command_table(), name, arguments_json);
}

}  // namespace larkpen::testing
