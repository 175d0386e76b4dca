// The argument kinds of the command rows: how each one is taken from a page
// call, and the text of every way that can fail.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/result.h"
#include "commands/call.h"
#include "commands/channel.h"
#include "json/record.h"

namespace larkpen::arg {

// What taking an argument looks at: the command's name and the call's arguments.
struct Source {
  App& app;
  std::string_view command;
  const Arguments& arguments;
};

Error invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// The member under key, or nullptr; fails for a raw byte body.
Result<const json::Value*> lookup(const Source& source, std::string_view key);
Result<const json::Value*> require(const Source& source, std::string_view key);

// Reads a present member with the JSON reader's rules, wrapping its reason.
template <typename T>
Result<T> convert(const Source& source, std::string_view key, const json::Value& value) {
  auto taken = json::from_value<T>(value);
  if (!taken.ok()) return invalid_args(key, source.command, taken.error().message);
  return std::move(taken).value();
}

struct AppHandle {
  using Type = std::reference_wrapper<larkpen::App>;
  Result<Type> take(const Source& source) const { return std::ref(source.app); }
};

struct Vault {
  using Type = std::reference_wrapper<VaultState>;
  Result<Type> take(const Source& source) const { return std::ref(source.app.vault_state()); }
};

struct AiRequests {
  using Type = std::reference_wrapper<AiRequestState>;
  Result<Type> take(const Source& source) const { return std::ref(source.app.ai_request_state()); }
};

struct GoogleLogins {
  using Type = std::reference_wrapper<GoogleLoginState>;
  Result<Type> take(const Source& source) const { return std::ref(source.app.google_login_state()); }
};

struct String {
  std::string_view key;
  using Type = std::string;
  Result<Type> take(const Source& source) const;
};

struct Bool {
  std::string_view key;
  using Type = bool;
  Result<Type> take(const Source& source) const;
};

// Absent and null both mean none.
struct OptionalU64 {
  std::string_view key;
  using Type = std::optional<uint64_t>;
  Result<Type> take(const Source& source) const;
};

struct Bytes {
  std::string_view key;
  using Type = std::vector<uint8_t>;
  Result<Type> take(const Source& source) const;
};

template <typename R>
struct Record {
  std::string_view key;
  using Type = R;
  Result<Type> take(const Source& source) const {
    const auto* value = TRY(require(source, key));
    return convert<R>(source, key, *value);
  }
};

struct ChannelArg {
  std::string_view key;
  using Type = larkpen::Channel;
  Result<Type> take(const Source& source) const;
};

}  // namespace larkpen::arg
