// The shell with a test command table: an echo, a failing command, a burst
// of channel messages, a pause and a large answer, so the bridge can be tested before the
// product's own commands use channels, and a digest of a bytes argument, so
// a test sees that every byte arrived; and an opener that throws for one
// address, so a test can show that a built-in call failing that way answers.
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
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

// An answer large enough for the page to keep, to a call without arguments.
Result<std::string> large() { return std::string(70000, 'x'); }

// The size and the FNV-1a digest (32 bits) of the bytes.
Result<json::Value> digest(std::vector<uint8_t> data) {
  uint32_t hash = 2166136261u;
  for (uint8_t byte : data) hash = (hash ^ byte) * 16777619u;
  json::Object answer;
  answer["size"] = json::Value(uint64_t(data.size()));
  answer["fnv"] = json::Value(uint64_t(hash));
  return json::Value(std::move(answer));
}

class ThrowingOpener final : public platform::Opener {
 public:
  explicit ThrowingOpener(std::unique_ptr<platform::Opener> system) : m_system(std::move(system)) {}
  Result<void> open_url(const std::string& url) override {
    if (url.find("throw.invalid") != std::string::npos) throw std::runtime_error("the opener broke");
    return m_system->open_url(url);
  }

 private:
  std::unique_ptr<platform::Opener> m_system;
};

std::vector<CommandRow> test_table() {
  std::vector<CommandRow> rows;
  rows.push_back(sync_command("echo", &echo, arg::Record<json::Value>{"value"}));
  rows.push_back(sync_command("fail", &fail, arg::String{"message"}));
  rows.push_back(async_command("burst", &burst, arg::ChannelArg{"onEvent"}, arg::OptionalU64{"count"}));
  rows.push_back(async_command("pause", &pause, arg::OptionalU64{"ms"}));
  rows.push_back(sync_command("digest", &digest, arg::Bytes{"data"}));
  rows.push_back(sync_command("large", &large));
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<CommandRow> table = test_table();
  AppServices services = platform::linux_services();
  services.opener = std::make_unique<ThrowingOpener>(std::move(services.opener));
  shell::run_app(argc, argv, {table, embedded::assets(), embedded::window_icon(), std::move(services)});
}
