// A command row: its name, how it runs, its arguments as data, and a runner
// that takes the row's arguments in order and calls the body. Rows are built
// with sync_command, async_command and ordered_command from a body and its
// argument kinds:
//   sync_command("read_note", &read_note, arg::Vault{}, arg::String{"path"})
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "commands/args.h"
#include "commands/call.h"
#include "json/record.h"
#include "json/shape.h"

namespace larkpen {

// Sync: on the main thread within the call. Async: as a task of the command
// pool. Ordered: the arguments are taken within the call, then the body runs
// off the main thread after every ordered call made before it has ended.
enum class Runs { Sync, Async, Ordered };

// The arguments of an ordered call, taken: the body to run with them, or the
// answer of the argument that failed.
using Prepared = std::variant<Answer, std::function<Answer()>>;

struct CommandRow {
  std::string_view name;
  Runs runs;
  std::vector<arg::Shape> arguments;  // in the row's order, framework values first
  std::function<Answer(App&, const Arguments&, CallBodies&)> run;
  // The answer's shape, from the type the body returns (json/shape.h).
  void (*result)(json::Writer&, json::RecordShapes&) = nullptr;
  // Ordered rows: takes the arguments, for the body to run later.
  std::function<Prepared(App&, const Arguments&, CallBodies&)> prepare;
};

namespace detail {

template <typename T>
Answer to_answer(Result<T> result) {
  if (!result.ok()) return Answer::failure(std::move(result).error().message);
  if constexpr (std::is_void_v<T>) {
    return Answer::success("null");
  } else {
    return Answer::success(json::to_json(result.value()));
  }
}

template <typename T>
struct IsResult : std::false_type {};
template <typename T>
struct IsResult<Result<T>> : std::true_type {
  using Value = T;
};

// Takes each argument in the row's order; the first that fails answers the
// call and no body runs. Answers the body with its arguments, or that answer.
template <typename Body, typename... Kinds>
Prepared prepare_row(const Body& body, const arg::Source& source, const Kinds&... kinds) {
  auto taken = std::make_shared<std::tuple<std::optional<typename Kinds::Type>...>>();
  std::optional<Error> failure;
  auto take_all = [&]<size_t... I>(std::index_sequence<I...>) {
    [[maybe_unused]] auto take_one = [&](auto& slot, const auto& kind) {
      auto result = kind.take(source);
      if (!result.ok()) {
        failure = std::move(result).error();
        return false;
      }
      slot.emplace(std::move(result).value());
      return true;
    };
    return (take_one(std::get<I>(*taken), kinds) && ...);
  };
  if (!take_all(std::index_sequence_for<Kinds...>{})) return Answer::failure(std::move(failure->message));
  return std::function<Answer()>([body, taken] {
    return std::apply([&](auto&... slot) { return to_answer(body(std::move(*slot)...)); }, *taken);
  });
}

template <typename Body, typename... Kinds>
Answer run_row(const Body& body, const arg::Source& source, const Kinds&... kinds) {
  Prepared prepared = prepare_row(body, source, kinds...);
  if (auto* answer = std::get_if<Answer>(&prepared)) return std::move(*answer);
  return std::get<std::function<Answer()>>(prepared)();
}

template <typename Body, typename... Kinds>
CommandRow make_row(std::string_view name, Runs runs, Body body, Kinds... kinds) {
  using Returned = IsResult<std::invoke_result_t<Body, typename Kinds::Type...>>;
  static_assert(Returned::value, "a command body returns Result<T>");
  return CommandRow{name,
                    runs,
                    {kinds.shape()...},
                    [name, body, kinds...](App& app, const Arguments& arguments, CallBodies& bodies) {
                      arg::Source source{app, name, arguments, bodies};
                      return run_row(body, source, kinds...);
                    },
                    &json::write_shape<typename Returned::Value>,
                    [name, body, kinds...](App& app, const Arguments& arguments, CallBodies& bodies) {
                      arg::Source source{app, name, arguments, bodies};
                      return prepare_row(body, source, kinds...);
                    }};
}

}  // namespace detail

template <typename Body, typename... Kinds>
CommandRow sync_command(std::string_view name, Body body, Kinds... kinds) {
  return detail::make_row(name, Runs::Sync, std::move(body), std::move(kinds)...);
}

template <typename Body, typename... Kinds>
CommandRow async_command(std::string_view name, Body body, Kinds... kinds) {
  return detail::make_row(name, Runs::Async, std::move(body), std::move(kinds)...);
}

template <typename Body, typename... Kinds>
CommandRow ordered_command(std::string_view name, Body body, Kinds... kinds) {
  return detail::make_row(name, Runs::Ordered, std::move(body), std::move(kinds)...);
}

}  // namespace larkpen
