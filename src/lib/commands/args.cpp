/*
 * Turns members of a call's JSON arguments into typed values for the command bodies. Each take()
 * finds its member through require(), or through lookup() where absence is allowed, then hands it
 * to convert(), which applies the JSON reader's rules. Failures come back as errors, nearly all
 * worded by invalid_args() with the key and command name. Taking is not always read-only: a byte
 * body leaves the call when an argument claims it.
 */
#include "commands/args.h"

#include <charconv>

#include "commands/staged_bodies.h"

namespace larkpen::arg {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

Error invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                    "`: " + std::string(reason));
}

Result<const json::Value*> lookup(const Source& source, std::string_view key) {
  // Must come before the std::get below, which would throw on a raw body. Even an optional
  // argument fails here.
  if (std::holds_alternative<RawBody>(source.arguments)) {
    return invalid_args(key, source.command,
                        "command " + std::string(source.command) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  return std::get<json::Value>(source.arguments).find(key);
}

Result<const json::Value*> require(const Source& source, std::string_view key) {
  const auto* value = TRY(lookup(source, key));
  // Only an absent member fails; an explicit null passes and is left to the conversion.
  if (value == nullptr) {
    return invalid_args(key, source.command,
                        "command " + std::string(source.command) + " missing required key " + std::string(key));
  }
  return value;
}

Result<std::string> String::take(const Source& source) const {
  const auto* value = TRY(require(source, key));
  return convert<std::string>(source, key, *value);
}

Result<bool> Bool::take(const Source& source) const {
  const auto* value = TRY(require(source, key));
  return convert<bool>(source, key, *value);
}

Result<std::optional<uint64_t>> OptionalU64::take(const Source& source) const {
  const auto* value = TRY(lookup(source, key));
  if (value == nullptr || value->is_null()) return std::optional<uint64_t>();
  return std::optional<uint64_t>(TRY(convert<uint64_t>(source, key, *value)));
}

Result<std::vector<uint8_t>> Bytes::take(const Source& source) const {
  const auto* value = TRY(require(source, key));
  if (value->is_string() && value->as_string().starts_with(kBytesPrefix)) {
    const std::string& text = value->as_string();
    auto found = source.bodies.find(text.substr(kBytesPrefix.size()));
    if (found == source.bodies.end()) {
      return invalid_args(key, source.command, "no byte body `" + text + "`: unknown, expired or already used");
    }
    // Moved out before the erase, which invalidates the iterator. A second argument naming the
    // same id then finds nothing and fails.
    auto bytes = std::move(found->second);
    source.bodies.erase(found);
    return bytes;
  }
  return convert<std::vector<uint8_t>>(source, key, *value);
}

Result<larkpen::Channel> ChannelArg::take(const Source& source) const {
  const auto* value = TRY(require(source, key));
  auto text = TRY(convert<std::string>(source, key, *value));
  std::string_view rest(text);
  uint32_t id = 0;
  bool well_formed = rest.starts_with(kChannelPrefix);
  if (well_formed) {
    rest.remove_prefix(kChannelPrefix.size());
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), id);
    // from_chars stops at the first non-digit, so the end check is what refuses trailing text:
    // "12" gives 12, while "12a" stops at the "a". 4294967296 exceeds uint32_t and sets the error.
    well_formed = error == std::errc() && end == rest.data() + rest.size() && !rest.empty();
  }
  if (!well_formed) {
    return make_error("invalid channel value `" + text + "`, expected a string in the `" + std::string(kChannelPrefix) +
                      "ID` format");
  }
  return larkpen::Channel(source.app, id);
}

}  // namespace larkpen::arg
