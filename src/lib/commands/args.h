// The argument kinds of the command rows: how each one is taken from a page
// call, the text of every way that can fail, and what it is as data.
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

// What taking an argument looks at: the command's name, the call's arguments
// and the byte bodies it took along.
struct Source {
  App& app;
  std::string_view command;
  const Arguments& arguments;
  CallBodies& bodies;
};

// One argument of a row as data, so the table can describe itself
// (larkpen-invoke --describe) and the page's facades can be checked against it.
struct Shape {
  std::string_view key;   // the member's key; "app" or "state" for a framework value
  std::string_view kind;  // "app", "state", "string", "boolean", "optional-u64", "bytes", "record" or "channel"
  std::string_view type;  // the state's, the record's or a channel's message type name; empty otherwise
  // A channel's messages as data (a JSON array of {"type", "fields"}); none otherwise.
  void (*messages)(json::Writer&) = nullptr;

  bool framework() const { return kind == "app" || kind == "state"; }
};

// The name a record kind reports: its reader's type name, "value" for a
// plain JSON value or number.
template <typename R>
constexpr std::string_view record_type_name() {
  if constexpr (requires { json::RecordInfo<R>::name; }) {
    return json::RecordInfo<R>::name;
  } else {
    return "value";
  }
}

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
  Shape shape() const { return {"app", "app", ""}; }
  Result<Type> take(const Source& source) const { return std::ref(source.app); }
};

struct Vault {
  using Type = std::reference_wrapper<VaultState>;
  Shape shape() const { return {"state", "state", "VaultState"}; }
  Result<Type> take(const Source& source) const { return std::ref(source.app.vault_state()); }
};

struct AiRequests {
  using Type = std::reference_wrapper<AiRequestState>;
  Shape shape() const { return {"state", "state", "AiRequestState"}; }
  Result<Type> take(const Source& source) const { return std::ref(source.app.ai_request_state()); }
};

struct GoogleLogins {
  using Type = std::reference_wrapper<GoogleLoginState>;
  Shape shape() const { return {"state", "state", "GoogleLoginState"}; }
  Result<Type> take(const Source& source) const { return std::ref(source.app.google_login_state()); }
};

struct String {
  std::string_view key;
  using Type = std::string;
  Shape shape() const { return {key, "string", ""}; }
  Result<Type> take(const Source& source) const;
};

struct Bool {
  std::string_view key;
  using Type = bool;
  Shape shape() const { return {key, "boolean", ""}; }
  Result<Type> take(const Source& source) const;
};

// Absent and null both mean none.
struct OptionalU64 {
  std::string_view key;
  using Type = std::optional<uint64_t>;
  Shape shape() const { return {key, "optional-u64", ""}; }
  Result<Type> take(const Source& source) const;
};

// An array of byte values, or the text "__BYTES__:" and the id of a body that
// the call took along, which is then moved out of the call.
struct Bytes {
  std::string_view key;
  using Type = std::vector<uint8_t>;
  Shape shape() const { return {key, "bytes", ""}; }
  Result<Type> take(const Source& source) const;
};

template <typename R>
struct Record {
  std::string_view key;
  using Type = R;
  Shape shape() const { return {key, "record", record_type_name<R>()}; }
  Result<Type> take(const Source& source) const {
    const auto* value = TRY(require(source, key));
    return convert<R>(source, key, *value);
  }
};

struct ChannelArg {
  std::string_view key;
  // What the command sends on the channel, for the description.
  std::string_view message_type = "";
  void (*messages)(json::Writer&) = nullptr;
  using Type = larkpen::Channel;
  Shape shape() const { return {key, "channel", message_type, messages}; }
  Result<Type> take(const Source& source) const;
};

}  // namespace larkpen::arg
