// The shell with a test command table: an echo, a failing command, a burst
// of channel messages and a pause, so the bridge can be tested before the
// product's own commands use channels.
#include <chrono>
#include <optional>
#include <thread>

#include "commands/command.h"
#include "embedded_assets.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/shell/shell.h"

namespace {

using namespace larkpen;

Result<json::Value> echo(json::Value value) { return value; }

Result<void> fail(std::string message) { return make_error(std::move(message)); }

Result<uint64_t> burst(Channel channel, std::optional<uint64_t> count) {
  const uint64_t total = count.value_or(100);
  for (uint64_t i = 0; i < total; ++i) {
    json::Object message;
    message["index"] = json::Value(i);
    TRY_VOID(channel.send(json::Value(std::move(message))));
  }
  return total;
}

Result<void> pause(std::optional<uint64_t> ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms.value_or(100)));
  return {};
}

std::vector<CommandRow> test_table() {
  std::vector<CommandRow> rows;
  rows.push_back(sync_command("echo", &echo, arg::Record<json::Value>{"value"}));
  rows.push_back(sync_command("fail", &fail, arg::String{"message"}));
  rows.push_back(async_command("burst", &burst, arg::ChannelArg{"onEvent"}, arg::OptionalU64{"count"}));
  rows.push_back(async_command("pause", &pause, arg::OptionalU64{"ms"}));
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<CommandRow> table = test_table();
  shell::run_app(argc, argv, {table, embedded::assets(), embedded::window_icon(), platform::linux_services()});
}
